// The device's end of TCP simultaneous open: it listens on its port and
// connects from that port to each of the client's candidates, reads the
// client's punch packet on every connection that comes up and answers it;
// the first connection it accepts is the link.
#pragma once

#include <atomic>
#include <span>
#include <string>

#include "halvex/wire/link_candidate.h"
#include "halvex/wire/setup_packets.h"
#include "platform/base/net.h"
#include "tools/devsim/p2p_config.h"

namespace devsim {

struct DeviceTcpOpen {
    platform::net::Socket link;  // blocking; invalid when no link came up
    platform::net::Endpoint peer;
    std::string user;
};

// `listener` listens on `port` (address and port reuse on); connects go out
// from `port`, or from a fresh ephemeral port each when the config says so.
// Gives up after the config's punch window or when `stopping` is set.
DeviceTcpOpen device_tcp_open(platform::net::Socket listener, uint16_t port,
                              std::span<const halvex::wire::LinkCandidate> client_candidates,
                              const halvex::wire::SessionId& session, const std::string& serial,
                              const P2pConfig& config, const std::atomic<bool>& stopping);

// A TCP socket bound with address and port reuse to `port` (0: any).
platform::net::Socket shared_tcp_socket(uint32_t ip, uint16_t port);

}  // namespace devsim
