/*
 * Builds the address dialog's starting values from this computer's adapters, default gateway and
 * resolver file. ProposeAddressFromComputer does the reading and passes plain values on to the
 * other two functions, which touch no system state themselves. A source that gives nothing leaves
 * its fields empty.
 */
#include "corvane/lan/local_network.h"

#include <fstream>
#include <sstream>

#include "corvane/lan/lan_address.h"
#include "platform/base/net.h"

namespace corvane::lan {

namespace net = platform::net;

namespace {

constexpr const char* kResolvConf = "/etc/resolv.conf";
// A resolv.conf longer than this is not read further.
constexpr std::streamsize kMaxResolvConfBytes = 64 * 1024;

}  // namespace

std::vector<std::string> ParseNameServers(std::string_view text) {
    std::vector<std::string> servers;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string keyword, value;
        if (!(words >> keyword >> value) || keyword != "nameserver") continue;
        if (net::parse_ipv4(value)) servers.push_back(value);
    }
    return servers;
}

ProposedAddress ProposeAddress(const std::vector<platform::netif::InterfaceAddress>& adapters,
                               uint32_t gateway, const std::vector<std::string>& name_servers) {
    ProposedAddress p;
    if (gateway != 0) p.gateway = net::format_ipv4(gateway);
    if (!name_servers.empty()) p.first_dns = name_servers[0];
    if (name_servers.size() > 1) p.second_dns = name_servers[1];
    for (const platform::netif::InterfaceAddress& a : adapters) {
        if (a.loopback || !a.up) continue;
        // Address and mask are overwritten together, so they come from the same adapter.
        p.address = ProposeDeviceAddress(net::format_ipv4(a.ip));
        p.netmask = net::format_ipv4(a.netmask);
    }
    return p;
}

ProposedAddress ProposeAddressFromComputer() {
    std::string resolv;
    if (std::ifstream in{kResolvConf}) {
        resolv.resize(static_cast<size_t>(kMaxResolvConfBytes));
        in.read(resolv.data(), kMaxResolvConfBytes);
        // Cuts the buffer to the bytes really read; a file shorter than the limit would otherwise
        // leave trailing NULs in the text.
        resolv.resize(static_cast<size_t>(in.gcount()));
    }
    return ProposeAddress(platform::netif::ipv4_addresses(),
                          platform::netif::default_gateway().value_or(0), ParseNameServers(resolv));
}

}  // namespace corvane::lan
