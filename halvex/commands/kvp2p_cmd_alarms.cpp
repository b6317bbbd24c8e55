// Alarm detection settings and the device log.
#include "halvex/commands/command_kinds.h"
#include "common/p2precords/detection_records.h"
#include "halvex/kvp2p.h"

using namespace halvex::commands;

namespace {

// The fixed part and the plans that its count names (capped).
template <class R>
int set_detection(P2pConnection* conn, uint16_t code, const R* record) {
    // The lambda below dereferences the record to encode it, so a null pointer is turned away
    // first and nothing is sent.
    if (record == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    // Encoding runs inside guarded() together with the request, so building the payload is covered
    // by the same wrapper as sending it.
    return guarded([&] {
        return exec(conn, code, halvex::records::encode_detection(*record), kDefaultTimeoutMs);
    });
}

}  // namespace

extern "C" {

KVP2P_API int KVP2pCmdGetLogInfo(P2pConnection* conn, KVSearchLOGInf* condition,
                                 KVGetLogInfList** list, unsigned int* length) {
    // Checked here because the condition is dereferenced for encoding while the arguments of
    // query_list are still being evaluated, before the helper runs.
    if (condition == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return query_list(conn, code::kGetLogInfo, halvex::records::encode(*condition), list, length);
}

KVP2P_API int KVP2pCmdGetMotionInfo(P2pConnection* conn, KVMotionDetection** record,
                                    unsigned int* length) {
    // The empty braces are an empty payload: the caller has no selector to pass, so the request is
    // told apart by its code alone.
    return query_list(conn, code::kGetMotionInfo, {}, record, length);
}

KVP2P_API int KVP2pCmdSetMotionInfo(P2pConnection* conn, const KVMotionDetection* record) {
    // Motion, I2O and sound records carry a counted list of plans, so their setters go through
    // set_detection; the cover and timing setters use exec_record.
    return set_detection(conn, code::kSetMotionInfo, record);
}

KVP2P_API int KVP2pCmdGetI2OInfo(P2pConnection* conn, KVI2ODetection** record,
                                 unsigned int* length) {
    return query_list(conn, code::kGetI2OInfo, {}, record, length);
}

KVP2P_API int KVP2pCmdSetI2OInfo(P2pConnection* conn, const KVI2ODetection* record) {
    return set_detection(conn, code::kSetI2OInfo, record);
}

KVP2P_API int KVP2pCmdGetSoundDetectionInfo(P2pConnection* conn, KVSoundDetection** record,
                                            unsigned int* length) {
    return query_list(conn, code::kGetSoundDetection, {}, record, length);
}

KVP2P_API int KVP2pCmdSetSoundDetectionInfo(P2pConnection* conn, const KVSoundDetection* record) {
    return set_detection(conn, code::kSetSoundDetection, record);
}

KVP2P_API int KVP2pCmdGetCoverDetectionInfo(P2pConnection* conn, CoverDetection* info) {
    // The answer goes into one record that the caller provides, so there is no list pointer or
    // length to handle as in the motion, I2O and sound getters.
    return query_record(conn, code::kGetCoverDetection, {}, info);
}

KVP2P_API int KVP2pCmdSetCoverDetectionInfo(P2pConnection* conn, const CoverDetection* info) {
    return exec_record(conn, code::kSetCoverDetection, info);
}

KVP2P_API int KVP2pCmdGetTimingCaptureInfo(P2pConnection* conn, TimingCaptureDetection* info) {
    return query_record(conn, code::kGetTimingCapture, {}, info);
}

KVP2P_API int KVP2pCmdSetTimingCaptureInfo(P2pConnection* conn,
                                           const TimingCaptureDetection* info) {
    return exec_record(conn, code::kSetTimingCapture, info);
}

KVP2P_API int KVP2pCmdGetTimingRecordInfo(P2pConnection* conn, TimingRecordDetection* info) {
    return query_record(conn, code::kGetTimingRecord, {}, info);
}

KVP2P_API int KVP2pCmdSetTimingRecordInfo(P2pConnection* conn, const TimingRecordDetection* info) {
    // Getter and setter share the record type but use separate codes, so a change to the record
    // affects both directions.
    return exec_record(conn, code::kSetTimingRecord, info);
}

}  // extern "C"
