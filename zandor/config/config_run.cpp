/*
 * Runs configuration commands on a connection in two steps: a precondition pass that yields a
 * result code, then the exchange with the device. Range checks compare an index with the counts in
 * the connection's device info. Requests go out either as one line or as a named body whose string
 * is reused for the reply.
 */
#include "zandor/config/config_run.h"

#include "zandor/ctp/ctp_library.h"
#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

// Valid indexes run from 0 to count - 1, so a count of 0 refuses every index.
int32_t below(int32_t value, int32_t count) {
    return value >= 0 && value < count ? kCtpOk : kCtpInvalidParameter;
}

}  // namespace

// The order of the list decides which code a caller sees when several checks would fail; an empty
// list passes.
int32_t RunChecks(const CCtpConn& conn, std::initializer_list<Check> checks) {
    for (Check check : checks) {
        switch (check) {
            case Check::kConnected:
                if (conn.state() != kConnConnected) return kCtpNotConnected;
                break;
            case Check::kConfigRights:
                if (!(conn.rights() & kRightConfig)) return kCtpNoRights;
                break;
            case Check::kUserRights:
                if (!(conn.rights() & kRightUsers)) return kCtpNoRights;
                break;
            case Check::kNotHub:
                if (conn.is_proxy()) return kCtpUnsupportedHardware;
                break;
            case Check::kWireless:
                if (!(conn.device_info().hardware_flags & 1)) return kCtpUnsupportedHardware;
                break;
            case Check::kSocket:
                if (conn.command_fd() < 0) return kCtpNotConnected;
                break;
        }
    }
    return kCtpOk;
}

int32_t CheckChannel(const CCtpConn& conn, int32_t channel) {
    return below(channel, conn.device_info().video_channels);
}

int32_t CheckAlarmInput(const CCtpConn& conn, int32_t index) {
    return below(index, conn.device_info().alarm_inputs);
}

int32_t CheckAlarmOutput(const CCtpConn& conn, int32_t index) {
    return below(index, conn.device_info().alarm_outputs);
}

int32_t RunRequest(CCtpConn& conn, const ConfigRequest& request, std::string* reply) {
    // A line request leaves `*reply` untouched.
    if (request.kind == ConfigRequest::Kind::kLine) return conn.ExecLine(request.text.c_str());
    // ExecCommand works on this string in place, so the const request is copied first.
    std::string text = request.text;
    const int32_t r = conn.ExecCommand(request.name.c_str(), &text);
    if (reply) *reply = std::move(text);
    return r;
}

// `reply` must not be null here, unlike in RunRequest. The table is parsed whatever code
// ExecCommand returned, so check the result before using the destinations.
int32_t RunQuery(CCtpConn& conn, const char* name, const std::string& body, CtpKeyTable* table,
                 int32_t count, uint32_t flags, std::string* reply) {
    *reply = body;
    const int32_t r = conn.ExecCommand(name, reply);
    CtpParseArgs(reply->data(), table, count, flags);
    return r;
}

std::shared_ptr<CCtpConn> ConfigConnection(CtpConnection* handle) {
    return CtpLookup(handle);
}

}  // namespace zandor
