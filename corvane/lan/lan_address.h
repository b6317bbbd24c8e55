// Giving a device on the LAN a new address without a connection to it: a
// "CMD * <serial> CTP/1.0" datagram broadcast to port 7999 from local port
// 8999, answered by the device with "RCMD" and a "result" line.
//
// Only the device's answer counts: a reply from its known address, or one
// that names its serial number ("sn"); anybody else's RCMD is ignored, so a
// neighbour cannot report a change as done (or failed) for it.
//
// Blocks its caller up to a second per datagram (bounded in all by
// `max_ms`): call it from a worker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::lan {

inline constexpr uint16_t kLanCommandPort = 8999;
inline constexpr uint16_t kLanDevicePort = 7999;
// A reply is waited for this long after the command or an unrelated datagram.
inline constexpr uint32_t kLanReplyWaitMs = 1000;
// However many unrelated datagrams arrive, the wait ends after this long.
inline constexpr uint32_t kLanCommandMaxMs = 5000;

// The address record: five dotted addresses in 16-byte fields, then 1 when
// the device takes its address by DHCP, 0 for a fixed address (81 bytes).
struct LanAddressRecord {
    char address[16];
    char netmask[16];
    char gateway[16];
    char first_dns[16];
    char second_dns[16];
    uint8_t dhcp;
};
static_assert(sizeof(LanAddressRecord) == 81);

struct LanAddressOptions {
    // The device's address when known (from the LAN search): its RCMD
    // counts without naming the serial number.
    std::string device_address;
    // Empty: the setting Lan.Broadcast.
    std::string broadcast;
    uint16_t local_port = kLanCommandPort;
    uint32_t reply_wait_ms = kLanReplyWaitMs;
    uint32_t max_ms = kLanCommandMaxMs;
};

// The datagram for `serial`, or "" when a field cannot go into it (a serial
// with white space or quotes, an address that is not dotted IPv4).
std::string FormatLanAddressCommand(const LanAddressRecord& record, std::string_view serial,
                                    std::string_view from);

// Sends the command; 1 when the device answered with result 0 (or without a
// result), 0 for any other result, no answer, or no socket.
int32_t LanSetNetParams(const LanAddressRecord& record, std::string_view serial,
                        const LanAddressOptions& options = {});

// The address the dialog proposes from one of this computer's: its last
// character becomes "3", or "9" when it already is "3".
std::string ProposeDeviceAddress(std::string_view own_address);

}  // namespace corvane::lan
