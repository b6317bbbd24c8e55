// The client's own addresses, as link set-up needs them: the local IPv4
// addresses offered as candidates and compared with the address a probe
// server saw, and the default gateway with the local address towards it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "halvex/link/link_settings.h"

namespace halvex::link {

inline constexpr size_t kMaxLocalAddresses = 10;

// Addresses (host order) of the interfaces that are up, without 127.0.0.1
// and 0.0.0.0, at most 10, in the system's order.
std::vector<uint32_t> local_ipv4_addresses();
// The addresses the settings pin, else those of the interfaces.
std::vector<uint32_t> local_ipv4_addresses(const LinkSettings& settings);

bool is_local_address(const std::vector<uint32_t>& locals, uint32_t ip);

struct GatewayRoute {
    uint32_t gateway = 0;        // host order
    uint32_t local_address = 0;  // our address in the gateway's subnet
};
// The default route's next hop and the address of the route's interface
// that lies in the gateway's subnet. Reads the routes of the calling
// thread's network namespace.
std::optional<GatewayRoute> default_gateway_route();

}  // namespace halvex::link
