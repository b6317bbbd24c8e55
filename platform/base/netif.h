// Local network interfaces: IPv4 addresses with their masks, the default
// gateway, an interface's MAC address, and the source address the kernel
// would use towards a destination.
//
// Addresses are in host byte order, as in `net::Endpoint`. The parsers take
// text so that they can be tested on fixtures; the readers feed them the
// kernel's files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::netif {

struct InterfaceAddress {
    std::string name;
    uint32_t ip = 0;
    uint32_t netmask = 0;
    bool up = false;
    bool loopback = false;
};

// Every IPv4 address of every interface (getifaddrs), in the kernel's order.
std::vector<InterfaceAddress> ipv4_addresses();

struct Route {
    std::string interface_name;
    uint32_t destination = 0;
    uint32_t gateway = 0;
    uint32_t mask = 0;
    uint32_t flags = 0;  // RTF_UP 0x1, RTF_GATEWAY 0x2, ...
    uint32_t metric = 0;
};

// The routes of /proc/net/route text (header line skipped; malformed lines
// skipped). The file prints addresses as the raw network-order words in hex.
std::vector<Route> parse_proc_net_route(std::string_view text);
// The default route with a gateway that is up and has the lowest metric
// (the first of equals).
std::optional<Route> default_route(const std::vector<Route>& routes);

// The default gateway of the calling thread's network namespace.
// The routing table of the calling thread's network namespace (a thread
// that entered another namespace sees that one's routes).
std::vector<Route> routes();
std::optional<uint32_t> default_gateway();

using MacAddress = std::array<uint8_t, 6>;

// "aa:bb:cc:dd:ee:ff" (either case, a trailing newline allowed).
std::optional<MacAddress> parse_mac(std::string_view text);
// The MAC address of interface `name` (/sys/class/net/<name>/address);
// nothing for an unknown or unsafe name.
std::optional<MacAddress> mac_address(const std::string& name);

// The local address that the kernel's routing picks for traffic to
// `destination` (a UDP socket is connected to it, which sends nothing).
std::optional<uint32_t> best_source_address(uint32_t destination);

}  // namespace platform::netif
