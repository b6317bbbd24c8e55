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

}  // namespace halvex::link
