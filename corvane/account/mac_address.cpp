/*
 * Finds a hardware address among the network interfaces and formats it as text, returned as a
 * string or copied into a caller's buffer.
 */
#include "corvane/account/mac_address.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvane::account {

std::optional<std::string> adapter_mac_text() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> found;
    for (const ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // An entry may carry no address at all, and only an AF_PACKET one holds a sockaddr_ll,
        // which the cast below relies on.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        if (a->ifa_flags & IFF_LOOPBACK) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen != 6) continue;
        const unsigned char* m = ll->sll_addr;
        if ((m[0] | m[1] | m[2] | m[3] | m[4] | m[5]) == 0) continue;
        // Twelve hexadecimal digits, five dashes and the terminating zero fill the 18 bytes
        // exactly.
        char text[kMacAddressBufferBytes];
        std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", m[0], m[1], m[2], m[3],
                      m[4], m[5]);
        found = text;
    }
    ::freeifaddrs(list);
    return found;
}

int GetMacAddress(char* buffer) {
    const std::optional<std::string> mac = adapter_mac_text();
    if (!mac) return ENODEV;
    std::memcpy(buffer, mac->c_str(), mac->size() + 1);
    return 0;
}

}  // namespace corvane::account
