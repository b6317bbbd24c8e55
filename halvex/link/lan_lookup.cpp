/*
 * Finds devices on the local network by broadcasting one search datagram and gathering the
 * replies. The socket loop in `lan_lookup` only receives; whether a datagram becomes a record is
 * decided by the collector, which keeps no socket and can run on its own. The loop ends on
 * silence, on the total time limit or after a fixed number of datagrams, whichever comes first.
 */
#include "halvex/link/lan_lookup.h"

#include <cstring>

#include "common/devtext/ctp_search.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"

namespace halvex::link {

namespace net = platform::net;

namespace {
constexpr int kDatagramsMax = 256;
}  // namespace

bool parse_lan_reply(std::span<const uint8_t> datagram, LanDeviceInfo* info) {
    char text[kLanDatagramMax + 1];
    // Longer datagrams are cut, not refused: of 600 bytes the parser sees the first 511.
    const size_t length = std::min(datagram.size(), kLanDatagramMax);
    std::memcpy(text, datagram.data(), length);
    return devtext::ParseDiscoveryReply(text, length, devtext::DiscoveryReader::kLinkLibrary, info);
}

bool LanReplyCollector::offer(std::span<const uint8_t> datagram, uint32_t from_ip) {
    LanDeviceInfo info;
    if (!parse_lan_reply(datagram, &info)) return false;
    // An address that does not parse gives an empty optional, which equals no source address, so
    // that reply is refused as well.
    if (net::parse_ipv4(info.address) != from_ip) return false;
    // An empty serial number accepts every device, as a search for all of them needs.
    if (!serial_.empty() && serial_ != info.serial) return false;
    for (const LanDeviceInfo& kept : records_) {
        if (std::strcmp(kept.serial, info.serial) == 0) return false;
    }
    if (records_.size() == kLanRecordsMax) return false;
    records_.push_back(info);
    return true;
}

std::vector<LanDeviceInfo> lan_lookup(const std::string& serial, const LinkSettings& settings) {
    const LinkTimings& t = settings.timings;
    net::Socket s = net::udp_socket();
    if (!s) return {};
    // Another lookup may hold the port: the search goes on from any port.
    net::bind_to(s, {0, settings.discovery_port});
    net::set_broadcast(s, true);
    const auto bound = net::local_endpoint(s).value_or(net::Endpoint{});
    char datagram[256];
    const int32_t length = devtext::CtpFormatSearch(datagram, sizeof datagram, serial.c_str(),
                                                    net::format_ipv4(bound.ip).c_str());
    if (length < 0) return {};
    if (net::send_to(s, datagram, static_cast<size_t>(length),
                     {settings.broadcast_address, settings.discovery_port}) < 0) {
        return {};
    }
    LanReplyCollector collector(serial);
    const uint32_t start = platform::tick_ms();
    for (int i = 0; i < kDatagramsMax; ++i) {
        const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
        if (spent >= t.lan_lookup_max_ms) break;
        // The wait never runs past the total limit: with 300 ms of quiet, a limit of 2000 and 1900
        // spent, it is 100 ms.
        const uint32_t wait = std::min(t.lan_quiet_ms, t.lan_lookup_max_ms - spent);
        if (net::poll_readable(s.fd(), wait) != 1) break;
        uint8_t buffer[kLanDatagramMax];
        net::Endpoint from;
        const ssize_t n = net::recv_from(s, buffer, sizeof buffer, &from);
        // An empty or failed read is skipped but still uses up one of the 256 rounds, so the loop
        // stays bounded.
        if (n <= 0) continue;
        collector.offer({buffer, static_cast<size_t>(n)}, from.ip);
    }
    return collector.records();
}

}  // namespace halvex::link
