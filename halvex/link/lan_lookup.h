// The LAN lookup: a HELO (one device) or SEARCH (all) broadcast on the
// discovery port, then the devices' REPLY datagrams until the network is
// quiet.
//
// A reply counts when it starts with "REPLY", has a line end, comes from the
// address that its own "ip" key names (another host cannot point the client
// elsewhere), and, for a HELO, names the device asked for exactly; a second
// reply with a serial number seen before is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/devtext/discovery_record.h"
#include "halvex/link/link_settings.h"

namespace halvex::link {

// One device found, with the link's keys ("ddnsuser", "p2pport").
using LanDeviceInfo = devtext::DiscoveryRecord;

inline constexpr size_t kLanDatagramMax = 511;  // bytes of a reply that are read
inline constexpr size_t kLanRecordsMax = 64;    // bounds what one lookup keeps

// The reply logic without I/O.
class LanReplyCollector {
public:
    explicit LanReplyCollector(std::string serial) : serial_(std::move(serial)) {}

    // One datagram from `from_ip` (host order); true when it was kept.
    bool offer(std::span<const uint8_t> datagram, uint32_t from_ip);
    const std::vector<LanDeviceInfo>& records() const { return records_; }

private:
    std::string serial_;
    std::vector<LanDeviceInfo> records_;
};

// Parses a REPLY datagram into `info`; false when it is not one.
bool parse_lan_reply(std::span<const uint8_t> datagram, LanDeviceInfo* info);

// Runs one lookup; the records kept, in order of arrival. Empty when nothing
// answered (or no socket could be made, or the serial number cannot be sent).
std::vector<LanDeviceInfo> lan_lookup(const std::string& serial, const LinkSettings& settings);

}  // namespace halvex::link
