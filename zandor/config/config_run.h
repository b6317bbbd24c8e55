// Running configuration commands on a connection: the checks that come
// before a command, and sending a built request.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "zandor/config/config_request.h"
#include "zandor/ctp/ctp_conn.h"
#include "common/devtext/ctp_records.h"
#include "zandor/common_names.h"

namespace zandor {

enum class Check {
    kConnected,     // state 2, else 13
    kConfigRights,  // rights bit 1, else 7
    kUserRights,    // rights bit 0, else 7
    kNotHub,        // not a proxy hub, else 1001
    kWireless,      // hardware flags bit 0, else 1001
    kSocket,        // command socket open, else 13
};

// Runs the checks in the order given; 0 or the first failure's code.
int32_t RunChecks(const CCtpConn& conn, std::initializer_list<Check> checks);
// Below the device's video channel count, alarm input count or alarm output
// count (never negative); else 1002.
int32_t CheckChannel(const CCtpConn& conn, int32_t channel);
int32_t CheckAlarmInput(const CCtpConn& conn, int32_t index);
int32_t CheckAlarmOutput(const CCtpConn& conn, int32_t index);

// Sends a request; `reply`, when given, receives the reply text.
int32_t RunRequest(CCtpConn& conn, const ConfigRequest& request, std::string* reply = nullptr);
// Sends a body request and parses the reply into `table` (`flags` of
// CtpParseArgs). The reply text stays in `*reply`, so text-pointer
// destinations remain valid while it lives.
int32_t RunQuery(CCtpConn& conn, const char* name, const std::string& body, CtpKeyTable* table,
                 int32_t count, uint32_t flags, std::string* reply);

// The connection behind an exported handle, or null.
std::shared_ptr<CCtpConn> ConfigConnection(CtpConnection* handle);

}  // namespace zandor
