/*
 * Reports the machine's IPv4 addresses, routes and hardware addresses from `getifaddrs` and the
 * Linux /proc and /sys files. Routes flow from `routes`, which picks the file, through
 * `parse_proc_net_route` to `default_route`, which chooses one; the two parsing steps work on
 * their arguments alone. Addresses leave here in host byte order. Missing data gives an empty
 * result, not an error code.
 */
#include "platform/base/netif.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>

#include <fstream>
#include <sstream>

#include "platform/base/hex.h"
#include "platform/base/net.h"
#include "platform/base/paths.h"

namespace platform::netif {

namespace {

// Reads a small kernel file (such files report no size, so read to the end).
std::optional<std::string> read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buf[4096];
    // The last, short read fails but still sets `gcount`, so testing both keeps the tail of the
    // file.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        // Gives up on more than 1 MiB instead of returning a cut text.
        if (text.size() > (1u << 20)) return std::nullopt;
    }
    return text;
}

std::optional<uint32_t> parse_decimal(std::string_view s) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; the check after the
    // loop refuses larger values such as 4294967296.
    if (s.empty() || s.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// Runs of spaces and tabs count as one separator, so no field is empty. The views point into
// `line` and live only as long as its text.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// The file prints each address as the in-memory (network order) word read as
// a native integer; ntohl turns that into host order on any byte order.
uint32_t route_address(uint32_t printed) {
    return ntohl(printed);
}

}  // namespace

std::vector<InterfaceAddress> ipv4_addresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a NULL `ifa_addr`, so that is tested before the
        // family. An interface with several IPv4 addresses yields one entry for each.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        InterfaceAddress entry;
        entry.name = a->ifa_name ? a->ifa_name : "";
        entry.ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        if (a->ifa_netmask && a->ifa_netmask->sa_family == AF_INET) {
            entry.netmask =
                ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
        }
        entry.up = (a->ifa_flags & IFF_UP) != 0;
        entry.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        out.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return out;
}

std::vector<Route> parse_proc_net_route(std::string_view text) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    std::vector<Route> routes;
    bool header = true;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Without a newline the rest of the text is the last line, and removing all of it ends the
        // loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (header) {
            header = false;
            continue;
        }
        auto f = fields_of(line);
        // The mask is field 7, so a usable line has at least 8 fields. Blank, short or unreadable
        // lines are skipped and the others still count.
        if (f.size() < 8) continue;
        auto destination = parse_hex_u32(f[1]);
        auto gateway = parse_hex_u32(f[2]);
        auto flags = parse_hex_u32(f[3]);
        auto metric = parse_decimal(f[6]);
        auto mask = parse_hex_u32(f[7]);
        if (!destination || !gateway || !flags || !metric || !mask) continue;
        routes.push_back(Route{std::string(f[0]), route_address(*destination),
                               route_address(*gateway), route_address(*mask), *flags, *metric});
    }
    return routes;
}

std::optional<Route> default_route(const std::vector<Route>& routes) {
    std::optional<Route> best;
    for (const Route& r : routes) {
        if (r.destination != 0 || r.mask != 0) continue;
        // A default route that names just an interface has no gateway to report, so it is passed
        // over.
        if ((r.flags & RTF_UP) == 0 || (r.flags & RTF_GATEWAY) == 0) continue;
        // The lowest metric wins; on a tie the strict comparison keeps the route listed first.
        if (!best || r.metric < best->metric) best = r;
    }
    return best;
}

std::vector<Route> routes() {
    // /proc/net follows the process's first thread; thread-self follows us.
    for (const char* path : {"/proc/thread-self/net/route", "/proc/net/route"}) {
        // The second path is tried only when the first cannot be read; a readable file without
        // routes gives an empty list.
        if (auto text = read_small_file(path)) return parse_proc_net_route(*text);
    }
    return {};
}

std::optional<uint32_t> default_gateway() {
    auto route = default_route(routes());
    if (!route) return std::nullopt;
    return route->gateway;
}

std::optional<MacAddress> parse_mac(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    // Six pairs of digits and five colons make 17 characters, once the newline that ends the /sys
    // file is gone.
    if (text.size() != 17) return std::nullopt;
    MacAddress mac{};
    for (size_t i = 0; i < 6; ++i) {
        // For `i` = 2 the colon is at index 5 and the digits are at 6 and 7.
        if (i > 0 && text[i * 3 - 1] != ':') return std::nullopt;
        auto byte = parse_hex_u32(text.substr(i * 3, 2));
        if (!byte) return std::nullopt;
        mac[i] = static_cast<uint8_t>(*byte);
    }
    return mac;
}

std::optional<MacAddress> mac_address(const std::string& name) {
    // The name becomes part of a path, so it is checked before any file is opened.
    if (!paths::is_safe_component(name)) return std::nullopt;
    auto text = read_small_file("/sys/class/net/" + name + "/address");
    if (!text) return std::nullopt;
    return parse_mac(*text);
}

// Connecting a UDP socket sends no packet but makes the kernel pick a route and a local address,
// which is read back here. The socket closes on return.
std::optional<uint32_t> best_source_address(uint32_t destination) {
    net::Socket s = net::udp_socket();
    if (!s) return std::nullopt;
    // Any port will do: connecting a UDP socket only chooses the route.
    if (net::connect_with_timeout(s, net::Endpoint{destination, 9}, 1000) != 0) {
        return std::nullopt;
    }
    auto local = net::local_endpoint(s);
    // Address 0 means the kernel has chosen no source address.
    if (!local || local->ip == 0) return std::nullopt;
    return local->ip;
}

}  // namespace platform::netif
