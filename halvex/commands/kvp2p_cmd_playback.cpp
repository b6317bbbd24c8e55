// Recordings on the device: days, maps, searches, playback and plans.
#include "halvex/commands/command_kinds.h"
#include "halvex/kvp2p.h"

using namespace halvex::commands;
using halvex::records::encode;

extern "C" {

KVP2P_API int KVP2pCmdGetDateList(P2pConnection* conn, CmdListDateResp** list,
                                  unsigned int* length) {
    return query_list(conn, code::kGetDateList, {}, list, length);
}

KVP2P_API int KVP2pCmdGetTimeMap(P2pConnection* conn, kcs_date date, kcs_videotimemap* map) {
    // The date arrives by value, so it can be encoded without a null check.
    return query_record(conn, code::kGetTimeMap, encode(date), map);
}

KVP2P_API int KVP2pCmdSetXRate(P2pConnection* conn, int rate) {
    return exec_value(conn, code::kSetXRate, rate);
}

KVP2P_API int KVP2pCmdPauseOrContinue(P2pConnection* conn, int value) {
    return exec_value(conn, code::kPauseOrContinue, value);
}

KVP2P_API int KVP2pCmdTerminatePlayback(P2pConnection* conn) {
    // This code and kTerminatePlayBack, used further down, differ only in the case of one letter
    // but are separate constants: this one goes without a payload, the other with a
    // CmdPlayBackReq.
    return exec_empty(conn, code::kTerminatePlayback);
}

KVP2P_API int KVP2pCmdSearchRecord(P2pConnection* conn, GetSearchRecordReq* req,
                                   CmdListSearchReocrd** list, unsigned int* length) {
    // The request is encoded while the arguments for query_list are prepared, so a null pointer
    // must be caught before that.
    if (req == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return query_list(conn, code::kSearchRecord, encode(*req), list, length);
}

KVP2P_API int KVP2pCmdGetTimeMap_NEW(P2pConnection* conn, kcs_date date, kcs_videotimemap1* map) {
    // The request payload is the same encoded date as in KVP2pCmdGetTimeMap; the code and the type
    // of the map differ, and the two must be changed together.
    return query_record(conn, code::kGetTimeMapNew, encode(date), map);
}

KVP2P_API int KVP2pCmdLocateAndPlay_NEW(P2pConnection* conn, const CmdListDateTime_NEW* at) {
    return exec_record(conn, code::kLocateAndPlayNew, at);
}

KVP2P_API int KVP2pCmdPlaybackSelect(P2pConnection* conn, int value) {
    return exec_value(conn, code::kPlaybackSelect, value);
}

KVP2P_API int KVP2pGetRecordlListByTime(P2pConnection* conn, const CmdSearchRecordReq* req,
                                        CmdGetListSearchReocrdResp** list, unsigned int* length) {
    if (req == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return query_list(conn, code::kRecordListByTime, encode(*req), list, length);
}

KVP2P_API int KVP2pCmdLocateAndPlay(P2pConnection* conn, const kcs_datetime* at) {
    // Shares kPlayBack with KVP2pPlayBackVideo but sends a kcs_datetime instead of a
    // CmdPlayBackReq, so only the payload sets the two requests apart.
    return exec_record(conn, code::kPlayBack, at);
}

KVP2P_API int KVP2pPlayBackVideo(P2pConnection* conn, const CmdPlayBackReq* req) {
    return exec_record(conn, code::kPlayBack, req);
}

KVP2P_API int KVP2pSetPlayRate(P2pConnection* conn, EnumRateTimes* rate) {
    if (rate == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    // The enum is read through the pointer and sent as a plain integer; the caller's variable is
    // not changed.
    return exec_value(conn, code::kSetPlayRate, *rate);
}

KVP2P_API int KVP2pPauseOrRePlayVideo(P2pConnection* conn, EnumVideoType* type) {
    if (type == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return exec_value(conn, code::kPauseOrReplay, *type);
}

KVP2P_API int KVP2pTerminatePlayBack(P2pConnection* conn, const CmdPlayBackReq* req) {
    return exec_record(conn, code::kTerminatePlayBack, req);
}

KVP2P_API int KVP2pSetRecordInf(P2pConnection* conn, CmdSetRecordPlanListResp* plans) {
    // Null gives the literal 1 here, while the other null checks in this file return
    // KVP2P_ERR_BAD_ARGUMENT. Callers that compare result codes see that difference.
    if (plans == nullptr) return 1;
    return exec_record(conn, code::kSetRecordPlans, plans);
}

KVP2P_API int KVP2pGetRecordInf(P2pConnection* conn, int channel, CmdGetRecordPlanListResp** list,
                                unsigned int* length) {
    // The channel number is the whole request, sent as one 32-bit little-endian word.
    return query_list(conn, code::kGetRecordPlans, le32_payload(channel), list, length);
}

KVP2P_API int KVP2pSetSDKFormat(P2pConnection* conn) {
    // The wait is set by kSdFormatTimeoutMs instead of the default that the other commands here
    // use.
    return exec_empty(conn, code::kSdFormat, kSdFormatTimeoutMs);
}

KVP2P_API int KVP2pPlayBackSelectTime(P2pConnection* conn, const CmdPlayBackReq* req) {
    return exec_record(conn, code::kPlayBackSelectTime, req);
}

}  // extern "C"
