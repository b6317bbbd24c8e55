/*
 * Lists the client's IPv4 addresses and finds the local address that faces the default gateway.
 * Pinned addresses in the settings take the place of the interface list, but the gateway lookup
 * always asks the system.
 */
#include "halvex/link/local_addresses.h"

#include <algorithm>

#include "platform/base/netif.h"

namespace halvex::link {

std::vector<uint32_t> local_ipv4_addresses() {
    constexpr uint32_t kLoopbackHost = 0x7F000001u;
    std::vector<uint32_t> out;
    for (const auto& a : platform::netif::ipv4_addresses()) {
        if (!a.up || a.ip == 0 || a.ip == kLoopbackHost) continue;
        // Two interfaces may carry the same address; a repeat would use up one of the limited
        // places.
        if (std::find(out.begin(), out.end(), a.ip) != out.end()) continue;
        out.push_back(a.ip);
        if (out.size() == kMaxLocalAddresses) break;
    }
    return out;
}

std::vector<uint32_t> local_ipv4_addresses(const LinkSettings& settings) {
    if (settings.local_addresses.empty()) return local_ipv4_addresses();
    std::vector<uint32_t> out = settings.local_addresses;
    if (out.size() > kMaxLocalAddresses) out.resize(kMaxLocalAddresses);
    return out;
}

bool is_local_address(const std::vector<uint32_t>& locals, uint32_t ip) {
    return std::find(locals.begin(), locals.end(), ip) != locals.end();
}

std::optional<GatewayRoute> default_gateway_route() {
    const auto routes = platform::netif::routes();
    const auto route = platform::netif::default_route(routes);
    if (!route || route->gateway == 0) return std::nullopt;
    for (const auto& a : platform::netif::ipv4_addresses()) {
        // A zero netmask has to be skipped because it would make the subnet test below true for
        // any gateway.
        if (a.name != route->interface_name || !a.up || a.netmask == 0) continue;
        // With a 24-bit mask, a host ending in .20 and a gateway ending in .1 both reduce to the
        // same network part and match.
        if ((a.ip & a.netmask) == (route->gateway & a.netmask)) {
            return GatewayRoute{route->gateway, a.ip};
        }
    }
    return std::nullopt;
}

}  // namespace halvex::link
