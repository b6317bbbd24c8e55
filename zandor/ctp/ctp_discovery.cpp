/*
 * Broadcasts one search datagram over UDP and gathers the replies in the caller's vector until the
 * network falls silent or the time bound is passed. Each reply goes through the parser, the serial
 * number filter and the duplicate check, in that order, before it is kept.
 */
#include "zandor/ctp/ctp_discovery.h"

#include <cstring>

#include "platform/base/clock.h"
#include "common/devtext/ctp_search.h"
#include "zandor/common_names.h"

namespace zandor {

bool CtpDiscoverDevices(std::vector<devtext::DiscoveryRecord>* found, const char* serial,
                        const CtpDiscoverOptions& options) {
    namespace net = platform::net;
    found->clear();
    net::Socket socket = net::udp_socket();
    if (!socket) return false;
    // The search goes on when the port is taken.
    net::bind_to(socket, {0, options.port});
    // Read after the bind, since the search text carries the local address; a default endpoint
    // stands in when it cannot be read.
    const net::Endpoint local = net::local_endpoint(socket).value_or(net::Endpoint{});
    net::set_broadcast(socket, true);

    char datagram[kCtpDiscoveryDatagramSize];
    const int32_t length =
        CtpFormatSearch(datagram, sizeof datagram, serial, net::format_ipv4(local.ip).c_str());
    if (length < 0) return false;
    const bool helo = serial && *serial;
    found->reserve(helo ? 2 : 10);
    net::send_to(socket, datagram, static_cast<size_t>(length),
                 {options.broadcast_address, options.port});

    const uint32_t start = platform::tick_ms();
    char buffer[kCtpDiscoveryDatagramSize];
    // Checked between datagrams only, so with the defaults a wait begun at 9999 ms can end the
    // search near 10299 ms.
    while (platform::tick_elapsed(start, platform::tick_ms()) < options.max_duration_ms) {
        if (net::poll_readable(socket.fd(), options.quiet_ms) <= 0) break;
        const ssize_t n = net::recv_from(socket, buffer, sizeof buffer - 1, nullptr);
        if (n < 1) continue;
        devtext::DiscoveryRecord record;
        if (!CtpParseSearchReply(buffer, static_cast<size_t>(n), &record)) continue;
        if (helo && std::strcmp(record.serial, serial) != 0) continue;
        bool duplicate = false;
        // Address and serial must both match, so one serial that answers from two addresses gives
        // two records.
        for (const devtext::DiscoveryRecord& kept : *found) {
            if (!std::strcmp(kept.address, record.address) &&
                !std::strcmp(kept.serial, record.serial)) {
                duplicate = true;
                break;
            }
        }
        if (!duplicate) found->push_back(record);
    }
    return true;
}

}  // namespace zandor
