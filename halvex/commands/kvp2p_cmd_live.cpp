// Live video and sound, PTZ and picture settings.
#include "halvex/commands/command_kinds.h"
#include "halvex/kvp2p.h"

using namespace halvex::commands;

extern "C" {

KVP2P_API int KVP2pCmdStartLiveVideo(P2pConnection* conn, const CmdStartVideoReq* req) {
    return exec_record(conn, code::kStartLiveVideo, req);
}

KVP2P_API int KVP2pCmdStopLiveVideo(P2pConnection* conn) {
    return exec_empty(conn, code::kStopLiveVideo);
}

KVP2P_API int KVP2pCmdStartLiveAudio(P2pConnection* conn, const CmdStartAudioReq* req) {
    return exec_record(conn, code::kStartLiveAudio, req);
}

KVP2P_API int KVP2pCmdStopLiveAudio(P2pConnection* conn) {
    return exec_empty(conn, code::kStopLiveAudio);
}

KVP2P_API int KVP2pCmdRequestIFrame(P2pConnection* conn, const kcs_chnvideo* req) {
    // The wait is set by kRequestIFrameTimeoutMs instead of the helper's default, the only record
    // command in this file that does so.
    return exec_record(conn, code::kRequestIFrame, req, kRequestIFrameTimeoutMs);
}

KVP2P_API void KVP2pCmdPTZControl(P2pConnection* conn, const CmdPtzCtrlReq* req) {
    // With no return value, a null request is dropped silently.
    if (req == nullptr) return;
    // Control steps are sent without collecting an answer, and the result is discarded, so the
    // caller cannot learn from this call whether the step went out.
    guarded([&] { return send_only(conn, code::kPtzControl, halvex::records::encode(*req)); });
}

KVP2P_API int KVP2pCmdGetPowerFreq(P2pConnection* conn, int* value) {
    // The getter sends a fixed 32-bit zero, whereas KVP2pCmdGetRotation fills the same four bytes
    // with the caller's selector.
    return query_value(conn, code::kGetPowerFreq, le32_payload(0), value);
}

KVP2P_API int KVP2pCmdSetPowerFreq(P2pConnection* conn, const CmdSetPowerFreqReq* req) {
    return exec_record(conn, code::kSetPowerFreq, req);
}

KVP2P_API int KVP2pCmdGetVideoParam(P2pConnection* conn, const kcs_chnvideo* req,
                                    kcs_video_param* answer) {
    // The request is dereferenced for encoding before query_record is entered, so the null check
    // has to stand here. The answer pointer is handed on unread.
    if (req == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return query_record(conn, code::kGetVideoParam, halvex::records::encode(*req), answer);
}

KVP2P_API int KVP2pCmdSetVideoParam(P2pConnection* conn, const CmdSetVideoParameterReq* req) {
    return exec_record(conn, code::kSetVideoParam, req);
}

KVP2P_API int KVP2pCmdGetVideoColor(P2pConnection* conn, const kcs_chnvideo* req,
                                    kcs_video_color* answer) {
    // Same order as in KVP2pCmdGetVideoParam: check, encode the channel request, then query.
    if (req == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return query_record(conn, code::kGetVideoColor, halvex::records::encode(*req), answer);
}

KVP2P_API int KVP2pCmdSetVideoColor(P2pConnection* conn, const CmdSetVideoColorReq* req) {
    return exec_record(conn, code::kSetVideoColor, req);
}

KVP2P_API int KVP2pCmdGetRotation(P2pConnection* conn, int selector, int* value) {
    return query_value(conn, code::kGetRotation, le32_payload(selector), value);
}

KVP2P_API int KVP2pCmdSetRotation(P2pConnection* conn, int selector, int value) {
    return guarded([&] {
        // Two little-endian words, selector first. Selector 1 with value 2 gives the bytes 01 00
        // 00 00 02 00 00 00; swapping the stores would exchange their meaning on the wire.
        std::array<uint8_t, 8> payload;
        // The cast keeps the bit pattern of a negative number, so -1 is sent as FF FF FF FF.
        platform::store_le32(payload.data(), static_cast<uint32_t>(selector));
        platform::store_le32(payload.data() + 4, static_cast<uint32_t>(value));
        return exec(conn, code::kSetRotation, payload, kDefaultTimeoutMs);
    });
}

KVP2P_API int KVP2pCmdSetVideoParamNew(P2pConnection* conn, const kcs_video_param_new* param) {
    return exec_record(conn, code::kSetVideoParamNew, param);
}

KVP2P_API int KVP2pCmdGetVideoParamNew(P2pConnection* conn, CmdListVideoPara** list,
                                       unsigned int* length) {
    // This getter returns a list and its length and takes no channel request, unlike
    // KVP2pCmdGetVideoParam, which fills one record for the requested channel.
    return query_list(conn, code::kGetVideoParamNew, {}, list, length);
}

}  // extern "C"
