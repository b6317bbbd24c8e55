// The exported C functions of the CTP part of libzandor.so.
#include <vector>

#include "zandor/ctp/ctp_api.h"
#include "zandor/ctp/ctp_discovery.h"
#include "zandor/ctp/ctp_events.h"
#include "zandor/ctp/ctp_library.h"
#include "zandor/ctp/ctp_notify.h"
#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_error_text.h"
#include "zandor/common_names.h"

using namespace zandor;

namespace {

constexpr int32_t kKeepAliveSeconds = 30;

int32_t connect_common(CtpConnection* handle, const char* host, uint16_t port, const char* user,
                       const char* password, int32_t flags, bool async) {
    auto conn = CtpLookup(handle);
    if (!conn) return kCtpOtherError;
    if (const int32_t r = conn->SetTarget(host, port, user, password); r != 0) return r;
    return async ? conn->AsyncConnect(flags) : conn->Connect(flags);
}

int32_t command_with_callback(CtpConnection* handle, const char* name, const char* body,
                              CtpBodyCallback callback, void* context, bool raw) {
    auto conn = CtpLookup(handle);
    if (!conn) return kCtpOtherError;
    std::string text = body ? body : "";
    CtpReplyCallbacks callbacks;
    callbacks.callback = callback;
    callbacks.context = context;
    callbacks.raw = raw;
    return conn->Command(name, &text, nullptr, callbacks);
}

}  // namespace

extern "C" {

ZANDOR_API int32_t ZK_InitNetLib(void) {
    CtpManagerOptions options;
    options.keepalive_seconds = kKeepAliveSeconds;
    CtpInitLibrary(options);
    return 0;
}

ZANDOR_API int32_t ZK_UninitNetLib(void) {
    CtpUninitLibrary();
    return 0;
}

ZANDOR_API ZkEventCallback ZKH_SetEventCallback(ZkEventCallback callback) {
    return CtpSetEventCallback(callback);
}

ZANDOR_API ZkEventListener* ZKH_SetEventListener(uint32_t message, ZkEventListener* listener) {
    return CtpSetEventListener(message, listener);
}

ZANDOR_API int32_t ZKH_DefaultNotifyMessageHandler(uint32_t kind, void* record) {
    CtpFreeNotifyRecord(kind, record);
    return 0;
}

ZANDOR_API int32_t ZKH_GetCTPErrorString(int32_t code, char* buffer, int32_t size) {
    return CtpErrorString(code, buffer, size);
}

ZANDOR_API int32_t ZKH_EnumDevices(CtpSearchRecord* records, int32_t* count, const char* serial) {
    std::vector<CtpSearchRecord> found;
    if (!count || !CtpDiscoverDevices(&found, serial)) return 0;
    const int32_t capacity = records ? *count : 0;
    int32_t n = 0;
    for (; n < capacity && static_cast<size_t>(n) < found.size(); ++n)
        records[n] = found[n];
    *count = n;
    return 1;
}

ZANDOR_API CtpConnection* CTPCreateConn(void) {
    return CtpCreateConnection()->handle();
}

ZANDOR_API void CTPDestroyConn(CtpConnection* conn) {
    CtpDestroyConnection(conn);
}

ZANDOR_API int32_t CTPConnect(CtpConnection* conn, const char* host, uint16_t port,
                              const char* user, const char* password, int32_t flags) {
    return connect_common(conn, host, port, user, password, flags, false);
}

ZANDOR_API int32_t CTPAsynConnect(CtpConnection* conn, const char* host, uint16_t port,
                                  const char* user, const char* password, int32_t flags) {
    return connect_common(conn, host, port, user, password, flags, true);
}

ZANDOR_API int32_t CTPDisconnect(CtpConnection* handle) {
    if (auto conn = CtpLookup(handle)) conn->Close();
    return 0;
}

ZANDOR_API int32_t CTPGetConnStatus(CtpConnection* handle) {
    auto conn = CtpLookup(handle);
    return conn ? conn->state() : 0;
}

ZANDOR_API int32_t CTPGetAsynErrorCode(CtpConnection* handle) {
    auto conn = CtpLookup(handle);
    return conn ? conn->async_result() : kCtpOtherError;
}

ZANDOR_API int32_t CTPGetSID(CtpConnection* handle, char* buffer, int32_t size) {
    auto conn = CtpLookup(handle);
    return conn ? conn->GetSID(buffer, size) : 0;
}

ZANDOR_API int32_t CTPGetDeviceInfo(CtpConnection* handle, CtpDeviceInfo* info) {
    auto conn = CtpLookup(handle);
    if (conn && info) *info = conn->device_info();
    return 0;
}

ZANDOR_API uint32_t CTPSetUserData(CtpConnection* handle, uint32_t word) {
    if (auto conn = CtpLookup(handle)) conn->set_user_data(word);
    return word;
}

ZANDOR_API uint32_t CTPGetUserData(CtpConnection* handle) {
    auto conn = CtpLookup(handle);
    return conn ? conn->user_data() : 0;
}

ZANDOR_API int32_t CTPStartTalkback(CtpConnection* handle) {
    auto conn = CtpLookup(handle);
    auto manager = conn ? conn->manager() : nullptr;
    return manager ? manager->StartTalk(*conn) : 0;
}

ZANDOR_API int32_t CTPStopTalkback(CtpConnection* handle) {
    auto conn = CtpLookup(handle);
    auto manager = conn ? conn->manager() : nullptr;
    return manager ? manager->StopTalk(*conn) : 0;
}

ZANDOR_API int32_t CTPExecCmd(CtpConnection* handle, const char* line) {
    auto conn = CtpLookup(handle);
    return conn ? conn->ExecLine(line) : kCtpOtherError;
}

ZANDOR_API int32_t CTPQueryCmd(CtpConnection* handle, const char* name, const char* body,
                               CtpKeyTable* table, int32_t count) {
    auto conn = CtpLookup(handle);
    return conn ? conn->Query(name, body, table, count, 0) : kCtpOtherError;
}

ZANDOR_API int32_t CTPCommandWithCallback(CtpConnection* conn, const char* name, const char* body,
                                          CtpBodyCallback callback, void* context) {
    return command_with_callback(conn, name, body, callback, context, false);
}

ZANDOR_API int32_t CTPCommandWithCallbackBin(CtpConnection* conn, const char* name,
                                             const char* body, CtpBodyCallback callback,
                                             void* context) {
    return command_with_callback(conn, name, body, callback, context, true);
}

}  // extern "C"
