// The exported C functions of the CTP part of libzandor.so.
#include <cstring>
#include <vector>

#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_error_text.h"
#include "zandor/common_names.h"
#include "zandor/ctp/ctp_discovery.h"
#include "zandor/ctp/ctp_events.h"
#include "zandor/ctp/ctp_library.h"
#include "zandor/ctp/ctp_notify.h"
#include "zandor/zandor_ctp.h"
#include "zandor/zandor_listener.h"

using namespace zandor;

namespace {

// The shared pointer from CtpLookup keeps the connection object alive for the whole call, even if
// another thread destroys the handle meanwhile. The other exports that take a handle rely on the
// same pattern.
int32_t connect_common(CtpConnection* handle, const char* host, uint16_t port, const char* user,
                       const char* password, int32_t flags, bool async) {
    auto conn = CtpLookup(handle);
    if (!conn) return kCtpOtherError;
    // Holds the caller's pointers, not copies of the strings, and lives only until this function
    // returns.
    const CtpConnTarget target{host, port, user, password};
    return async ? conn->AsyncConnect(flags, &target) : conn->Connect(flags, &target);
}

int32_t command_with_callback(CtpConnection* handle, const char* name, const char* body,
                              CtpBodyCallback callback, void* context, bool raw) {
    auto conn = CtpLookup(handle);
    if (!conn) return kCtpOtherError;
    // A null body is sent as an empty one. The string is local, so what the command leaves in it
    // is not passed on; the caller gets the callback's data and the result code.
    std::string text = body ? body : "";
    CtpReplyCallbacks callbacks;
    callbacks.callback = callback;
    callbacks.context = context;
    callbacks.raw = raw;
    return conn->Command(name, &text, nullptr, callbacks);
}

// One N for both arrays makes a field whose sizes differ in the two records a compile error rather
// than a cut or overrun copy. The whole array is copied, including bytes after the terminator.
template <size_t N>
void CopyText(char (&to)[N], const char (&from)[N]) {
    std::memcpy(to, from, N);
}

// The exported record is filled field by field from the discovery record.
void CopySearchRecord(const devtext::DiscoveryRecord& from, CtpSearchRecord* to) {
    CopyText(to->name, from.name);
    CopyText(to->serial, from.serial);
    CopyText(to->interface_name, from.interface_name);
    CopyText(to->address, from.address);
    CopyText(to->netmask, from.netmask);
    to->ctp_port = from.ctp_port;
    to->dhcp_enabled = from.dhcp_enabled;
    CopyText(to->first_dns, from.first_dns);
    CopyText(to->second_dns, from.second_dns);
    CopyText(to->ddns_user, from.ddns_user);
    CopyText(to->ddns_password, from.ddns_password);
    CopyText(to->ddns_domain, from.ddns_domain);
    CopyText(to->mac, from.mac);
    CopyText(to->gateway, from.gateway);
    CopyText(to->version, from.version);
    to->external_port = from.external_port;
    CopyText(to->external_address, from.external_address);
}

}  // namespace

extern "C" {

// The returned value is the previous callback, so a caller can put it back later.
ZANDOR_API ZkEventCallback ZKH_SetEventCallback(ZkEventCallback callback) {
    return CtpSetEventCallback(callback);
}

// The returned value is the listener just passed in, not the one it replaces.
ZANDOR_API ZkEventListener* ZKH_SetEventListener(uint32_t message, ZkEventListener* listener) {
    return CtpSetEventListener(message, listener);
}

// Releases a record that reached the caller through the listener. A record for which the callback
// returned non-zero is already freed by CtpDeliverNotifyRecord and must not come here.
ZANDOR_API int32_t ZKH_DefaultNotifyMessageHandler(uint32_t kind, void* record) {
    CtpFreeNotifyRecord(kind, record);
    return 0;
}

ZANDOR_API int32_t ZKH_GetCTPErrorString(int32_t code, char* buffer, int32_t size) {
    return CtpErrorString(code, buffer, size);
}

// Blocks while the search runs, with the default options. On entry count holds the capacity of
// records, on success the number written: with room for 5 and 8 devices found, 5 are copied and
// count becomes 5. When the search fails, 0 is returned and count is unchanged.
ZANDOR_API int32_t ZKH_EnumDevices(CtpSearchRecord* records, int32_t* count, const char* serial) {
    std::vector<devtext::DiscoveryRecord> found;
    if (!count || !CtpDiscoverDevices(&found, serial)) return 0;
    // Null records give a capacity of 0, so the search still runs but count comes back as 0. A
    // negative count ends the same way.
    const int32_t capacity = records ? *count : 0;
    int32_t n = 0;
    for (; n < capacity && static_cast<size_t>(n) < found.size(); ++n)
        CopySearchRecord(found[n], &records[n]);
    *count = n;
    return 1;
}

// Only the raw handle leaves the library; the shared pointer is dropped here. The handle has to be
// given back through CTPDestroyConn, not deleted.
ZANDOR_API CtpConnection* CTPCreateConn(void) {
    return CtpCreateConnection()->handle();
}

// A null or unknown handle is ignored, because the lookup inside finds no connection.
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

// Closes the connection but leaves the handle table alone. An unknown handle also gives 0.
ZANDOR_API int32_t CTPDisconnect(CtpConnection* handle) {
    if (auto conn = CtpLookup(handle)) conn->Close();
    return 0;
}

// An unknown handle reads as state 0, while CTPGetAsynErrorCode reports it as kCtpOtherError.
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

// The result is 0 in every case; info stays untouched when the handle is unknown.
ZANDOR_API int32_t CTPGetDeviceInfo(CtpConnection* handle, CtpDeviceInfo* info) {
    auto conn = CtpLookup(handle);
    if (conn && info) *info = conn->device_info();
    return 0;
}

ZANDOR_API int32_t CorvaneCtpSetLogin(CtpConnection* handle, const char* user,
                                      const char* password) {
    auto conn = CtpLookup(handle);
    if (!conn) return kCtpOtherError;
    return conn->SetLogin(user, password);
}

// Returns the word passed in, even when the handle is unknown and nothing was stored.
ZANDOR_API uint32_t CTPSetUserData(CtpConnection* handle, uint32_t word) {
    if (auto conn = CtpLookup(handle)) conn->set_user_data(word);
    return word;
}

// A result of 0 can mean a stored 0 or an unknown handle.
ZANDOR_API uint32_t CTPGetUserData(CtpConnection* handle) {
    auto conn = CtpLookup(handle);
    return conn ? conn->user_data() : 0;
}

// Talkback is run by the manager, so a connection without one, such as one created before the
// library was initialised, gives 0 and starts nothing. CTPStopTalkback follows the same rule.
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
    if (!conn) return kCtpOtherError;
    // The exported table and the parser's are separate types of one layout;
    // every word the parser may write is handed back (an int without a
    // destination gets its value in the size word, other keys without one
    // the value's position in the destination word).
    std::vector<devtext::KeyTable> keys(table && count > 0 ? static_cast<size_t>(count) : 0);
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i] = {table[i].key, table[i].type, table[i].destination, table[i].size,
                   table[i].value};
    }
    const int32_t result = conn->Query(name, body, keys.empty() ? nullptr : keys.data(),
                                       static_cast<int32_t>(keys.size()), 0);
    // Done whatever the result was, so the caller's entries mirror the parser's words after a
    // failed query too. Key and type are input only and are not copied back.
    for (size_t i = 0; i < keys.size(); ++i) {
        table[i].destination = keys[i].destination;
        table[i].size = keys[i].size;
        table[i].value = keys[i].value;
    }
    return result;
}

ZANDOR_API int32_t CTPCommandWithCallback(CtpConnection* conn, const char* name, const char* body,
                                          CtpBodyCallback callback, void* context) {
    return command_with_callback(conn, name, body, callback, context, false);
}

// Differs from CTPCommandWithCallback only in the raw flag handed to the connection.
ZANDOR_API int32_t CTPCommandWithCallbackBin(CtpConnection* conn, const char* name,
                                             const char* body, CtpBodyCallback callback,
                                             void* context) {
    return command_with_callback(conn, name, body, callback, context, true);
}

}  // extern "C"
