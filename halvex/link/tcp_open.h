// The TCP link step: simultaneous open towards the device's candidates from
// the port of the client's listening socket, the punch packet on every
// connection that comes up, and the device's answer on it.
#pragma once

#include <cstdint>
#include <span>

#include "halvex/link/incoming_links.h"
#include "halvex/link/link_settings.h"
#include "halvex/link/punch_check.h"
#include "halvex/link/setup_results.h"
#include "platform/base/net.h"

namespace halvex::link {

inline constexpr int kNoLink = setup_result::kNoLink;
inline constexpr int kPunchRefusedOnTcp = setup_result::kPunchRefused;
inline constexpr size_t kMaxTcpTargets = 10;
inline constexpr int kConnectRetries = 3;

struct TcpOpenResult {
    int result = kNoLink;        // 0, 105, or 10 (the device refused)
    platform::net::Socket link;  // blocking, when result is 0
    platform::net::Endpoint peer;
};

// `listener` listens on `port` with address and port reuse; it is closed
// when this returns. `incoming` (may be null) holds the links that came to
// the mapped port.
TcpOpenResult tcp_simultaneous_open(platform::net::Socket listener, uint16_t port,
                                    const PunchCheck& check, std::span<const uint8_t> punch_packet,
                                    IncomingLinks* incoming, const LinkSettings& settings);

}  // namespace halvex::link
