// The UDP link step: hole punching from the main UDP socket towards the
// device's candidates, reliable UDP towards its UPnP-mapped candidate and
// from the client's own mapped port, and the device's punch answer on
// whichever road comes up first.
#pragma once

#include <cstdint>
#include <span>

#include "halvex/link/incoming_links.h"
#include "halvex/link/link_settings.h"
#include "halvex/link/punch_check.h"
#include "halvex/link/setup_results.h"
#include "halvex/rudp/rudp.h"
#include "platform/base/net.h"

namespace halvex::link {

struct UdpPunchResult {
    int result = setup_result::kNoLink;  // 0, 105, or the status of the device's refusal
    rudp::OwnedSocket link;              // blocking, when result is 0
    platform::net::Endpoint peer;
};

// UDP receive buffer of a punched link.
inline constexpr int kLinkReceiveBuffer = 524288;

UdpPunchResult udp_hole_punch(platform::net::Socket main_socket, const PunchCheck& check,
                              std::span<const uint8_t> punch_packet, IncomingLinks* incoming,
                              const LinkSettings& settings);

}  // namespace halvex::link
