// Device information, network, Wi-Fi, time, password and maintenance.
#include <cstring>

#include "halvex/commands/command_kinds.h"
#include "halvex/kvp2p.h"

using namespace halvex::commands;

extern "C" {

KVP2P_API int KVP2pCmdReboot(P2pConnection* conn) {
    // The code is the whole request; there is no argument to check or encode.
    return exec_empty(conn, code::kReboot);
}

KVP2P_API int KVP2pCmdUpdateFW(P2pConnection* conn) {
    return exec_empty(conn, code::kUpdateFirmware);
}

KVP2P_API int KVP2pCmdListWifiAp(P2pConnection* conn, CmdListWifiApResp* list,
                                 unsigned int* length) {
    // Length goes in as the size of the buffer in bytes, not in entries. A null list passes only
    // with a length of 0, which makes an empty span; with a larger length the span would claim
    // room behind a null pointer.
    if (length == nullptr || (list == nullptr && *length > 0)) return KVP2P_ERR_BAD_ARGUMENT;
    return guarded([&] {
        size_t stored = 0;
        // The answer is written straight into the caller's buffer, so after a failure its contents
        // should not be relied on. This query waits by its own constant, not by kDefaultTimeoutMs.
        const int result = query(conn, code::kListWifiAp, {},
                                 std::span<uint8_t>(reinterpret_cast<uint8_t*>(list), *length),
                                 &stored, kListWifiApTimeoutMs);
        // Length comes back as the number of bytes stored, again not a count of access points.
        // After a failure it keeps the value that was passed in.
        if (result == KVP2P_OK) *length = static_cast<unsigned int>(stored);
        return result;
    });
}

KVP2P_API int KVP2pCmdGetWifi(P2pConnection* conn, _tagWifiSetting* wifi) {
    return query_record(conn, code::kGetWifi, {}, wifi);
}

KVP2P_API int KVP2pCmdSetWifi(P2pConnection* conn, const _tagWifiSetting* wifi) {
    // The wait is given explicitly here, as in KVP2pCmdSetInitInfo; the other record setters in
    // this file leave it to the helper's default.
    return exec_record(conn, code::kSetWifi, wifi, kSetWifiTimeoutMs);
}

KVP2P_API int KVP2pCmdChangePassword(P2pConnection* conn, const char* password) {
    // std::strlen needs a valid pointer, so null has to be refused before the length is taken.
    if (password == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    // The text with its terminating NUL.
    return guarded([&] {
        // The password "abc" goes out as 4 bytes, and an empty password as a single NUL byte, so
        // the payload is not empty even then.
        return exec(conn, code::kChangePassword,
                    Bytes(reinterpret_cast<const uint8_t*>(password), std::strlen(password) + 1),
                    kDefaultTimeoutMs);
    });
}

KVP2P_API int KVP2pCmdGetBaseInfo(P2pConnection* conn, CmdGetBaseInfo* info) {
    return query_record(conn, code::kGetBaseInfo, {}, info);
}

KVP2P_API int KVP2pCmdSetKvInfo(P2pConnection* conn, const CmdKVInfo* info) {
    return exec_record(conn, code::kSetKvInfo, info);
}

KVP2P_API int KVP2pCmdGetDefault(P2pConnection* conn, const void* request, void* answer) {
    // Both buffers must hold at least four bytes; a void pointer carries no size, so that cannot
    // be checked here. The answer buffer must also be readable, because its old bytes are copied
    // first.
    if (request == nullptr || answer == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return guarded([&] {
        // Four bytes each way, passed through; a short answer leaves the rest.
        std::array<uint8_t, 4> bytes;
        // Starting from the caller's bytes keeps the tail of a short answer unchanged: if 2 bytes
        // arrive, bytes 2 and 3 copied back are the caller's own. The array has no initialiser, so
        // without this copy they would be indeterminate.
        std::memcpy(bytes.data(), answer, bytes.size());
        size_t stored = 0;
        const int result =
            query(conn, code::kGetDefault, Bytes(static_cast<const uint8_t*>(request), 4), bytes,
                  &stored, kDefaultTimeoutMs);
        // Working on the local copy means the caller's buffer changes only when the query
        // succeeds.
        if (result == KVP2P_OK) std::memcpy(answer, bytes.data(), bytes.size());
        return result;
    });
}

KVP2P_API int KVP2pCmdGetBaseInfoNew(P2pConnection* conn, CmdGetBaseInfo_NEW* info) {
    return query_record(conn, code::kGetBaseInfoNew, {}, info);
}

KVP2P_API int KVP2pCmdGetMailInfo(P2pConnection* conn, KVMailInfo* info) {
    return query_record(conn, code::kGetMailInfo, {}, info);
}

KVP2P_API int KVP2pCmdSetMailInfo(P2pConnection* conn, const KVMailInfo* info) {
    return exec_record(conn, code::kSetMailInfo, info);
}

KVP2P_API int KVP2pCmdGetOSDInfo(P2pConnection* conn, KVOSDInfo* info) {
    return query_record(conn, code::kGetOsdInfo, {}, info);
}

KVP2P_API int KVP2pCmdSetOSDInfo(P2pConnection* conn, const KVOSDInfo* info) {
    return exec_record(conn, code::kSetOsdInfo, info);
}

KVP2P_API int KVP2pCmdGetNetInfo(P2pConnection* conn, KVNetInfo* info) {
    return query_record(conn, code::kGetNetInfo, {}, info);
}

KVP2P_API int KVP2pCmdSetNetInfo(P2pConnection* conn, const KVNetInfo* info) {
    return exec_record(conn, code::kSetNetInfo, info);
}

KVP2P_API int KVP2pCmdSetInitInfo(P2pConnection* conn, const KVInitSet* init) {
    return exec_record(conn, code::kSetInitInfo, init, kSetInitInfoTimeoutMs);
}

KVP2P_API int KVP2pCmdGetTimeInfo(P2pConnection* conn, KVTimeInfo* info) {
    return query_record(conn, code::kGetTimeInfo, {}, info);
}

KVP2P_API int KVP2pCmdSetTimeInfo(P2pConnection* conn, const KVTimeInfo* info) {
    return exec_record(conn, code::kSetTimeInfo, info);
}

KVP2P_API int KVP2pCmdGetDevState(P2pConnection* conn, KVDeviceState* state) {
    return query_record(conn, code::kGetDevState, {}, state);
}

KVP2P_API int KVP2pCmdSetAPWifi(P2pConnection* conn, const AP_Wifi* wifi) {
    return exec_record(conn, code::kSetApWifi, wifi);
}

KVP2P_API int KVP2pCmdGetSences(P2pConnection* conn, int* scene) {
    // The request carries a 32-bit zero instead of an empty payload, as KVP2pCmdGetPowerFreq does.
    return query_value(conn, code::kGetScenes, le32_payload(0), scene);
}

KVP2P_API int KVP2pCmdSetSences(P2pConnection* conn, int* scene) {
    // The pointer is only read: the value is sent as a copy and nothing is written back through
    // it, but it must be valid for that read.
    if (scene == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return exec_value(conn, code::kSetScenes, *scene);
}

KVP2P_API int KVP2pCmdGetCloudAlarmInfo(P2pConnection* conn, CloudAlarm* info) {
    return query_record(conn, code::kGetCloudAlarm, {}, info);
}

KVP2P_API int KVP2pCmdSetCloudAlarmInfo(P2pConnection* conn, const CloudAlarm* info) {
    return exec_record(conn, code::kSetCloudAlarm, info);
}

}  // extern "C"
