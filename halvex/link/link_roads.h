// The three roads of link set-up. Each makes one link to one device, or
// gives the set-up result of its failure; the sockets of a failed attempt
// are all closed before it returns.
#pragma once

#include <netinet/in.h>

#include <memory>
#include <string>

#include "halvex/conn/link_transport.h"
#include "halvex/link/client_state.h"
#include "halvex/link/link_settings.h"
#include "halvex/wire/connection_word.h"
#include "halvex/wire/setup_packets.h"
#include "platform/base/net.h"

namespace halvex::link {

struct LinkRequest {
    std::string server_host;  // rendezvous server; empty: the setting
    std::string device_id;
    std::string user;
    std::string password;
};

struct LinkOutcome {
    int result = 0;
    std::unique_ptr<conn::LinkTransport> transport;
    wire::LinkMode mode = wire::LinkMode::kNone;
    sockaddr_in peer{};
};

// LAN lookup, LAN connect request, TCP simultaneous open (mode 1).
LinkOutcome link_on_lan(const LinkRequest& request, ClientState& state,
                        const LinkSettings& settings);
// Server request, then UDP hole punching (mode 2).
LinkOutcome link_by_udp(const LinkRequest& request, ClientState& state,
                        const LinkSettings& settings);
// Server request, then TCP simultaneous open (mode 3).
LinkOutcome link_by_tcp(const LinkRequest& request, ClientState& state,
                        const LinkSettings& settings);

// The last step of the LAN road and the TCP road, once the device has
// answered with its `candidates` for `session`: the punch packet, then
// simultaneous open from `listener` (listening on `port`). Sets the result
// of `out`, and its link when the result is 0.
void finish_by_tcp_open(const LinkRequest& request, ClientState& state,
                        const LinkSettings& settings, const wire::SessionId& session,
                        const wire::CandidateList& candidates, platform::net::Socket listener,
                        uint16_t port, LinkOutcome& out);

}  // namespace halvex::link
