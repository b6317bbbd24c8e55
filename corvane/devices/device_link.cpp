/*
 * Builds the identifier and login that a link to a device needs, and compares a device's IPv4
 * address with this machine's networks. Addresses are held in host byte order: ParseIpv4 converts
 * on the way in and GetLocalAddress converts back for printing.
 */
#include "corvane/devices/device_link.h"

#include <arpa/inet.h>

namespace corvane::devices {

std::string LinkIdentifier(const account::RemoteInfo& record) {
    if (record.Kind == account::kKindAccountOnly) return record.SN;
    return "Local" + record.SN;
}

live::FacadeTarget TargetOf(const account::RemoteInfo& record) {
    return live::FacadeTarget{LinkIdentifier(record), 0, record.ViewUser, record.ViewUserPwd};
}

std::optional<uint32_t> ParseIpv4(std::string_view text) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    in_addr addr{};
    if (copy.empty() || inet_pton(AF_INET, copy.c_str(), &addr) != 1) return std::nullopt;
    return ntohl(addr.s_addr);
}

std::vector<platform::netif::InterfaceAddress> LocalAdapters() {
    std::vector<platform::netif::InterfaceAddress> out;
    for (auto& a : platform::netif::ipv4_addresses()) {
        if (a.up && !a.loopback) out.push_back(std::move(a));
    }
    return out;
}

bool OnLocalSubnet(std::string_view device_address,
                   const std::vector<platform::netif::InterfaceAddress>& adapters) {
    const auto ip = ParseIpv4(device_address);
    if (!ip) return false;
    for (const auto& a : adapters) {
        // The caller may pass a list that LocalAdapters did not filter.
        if (a.loopback || !a.up) continue;
        // With a 24-bit mask the first three parts of both addresses must match.
        if ((a.ip & a.netmask) == (*ip & a.netmask)) return true;
    }
    return false;
}

std::string GetLocalAddress() {
    for (const auto& a : LocalAdapters()) {
        in_addr addr{};
        addr.s_addr = htonl(a.ip);
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &addr, text, sizeof text)) return text;
    }
    return "Not available";
}

}  // namespace corvane::devices
