// What the LAN address dialog proposes, from this computer's own network
// settings: the adapter's address turned into a neighbour's, its mask, the
// default gateway and the DNS servers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/netif.h"

namespace corvane::lan {

struct ProposedAddress {
    std::string address;
    std::string netmask;
    std::string gateway;
    std::string first_dns;
    std::string second_dns;
};

// The name servers of a resolv.conf text, in order (IPv4 only).
std::vector<std::string> ParseNameServers(std::string_view resolv_conf);

// From the given adapters (the last usable one wins, as the list is walked
// in order), gateway (0: none) and name servers. Loopback and down adapters
// are passed over; without any the address and mask stay empty.
ProposedAddress ProposeAddress(const std::vector<platform::netif::InterfaceAddress>& adapters,
                               uint32_t gateway, const std::vector<std::string>& name_servers);

// The same from this computer (its interfaces, routes and /etc/resolv.conf).
ProposedAddress ProposeAddressFromComputer();

}  // namespace corvane::lan
