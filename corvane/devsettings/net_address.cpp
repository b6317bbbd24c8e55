/*
 * Checks and normalises the addresses and the port of the LAN page, reading with inet_pton and
 * writing with inet_ntop, so that accepted addresses come out in one dotted form.
 */
#include "corvane/devsettings/net_address.h"

#include <arpa/inet.h>

#include <charconv>

namespace corvane::devsettings {

namespace {

std::optional<uint32_t> HostOrder(std::string_view text) {
    if (text.size() > INET_ADDRSTRLEN) return std::nullopt;
    const std::string copy(text);
    in_addr a{};
    if (inet_pton(AF_INET, copy.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

std::string Dotted(uint32_t host_order) {
    in_addr a{};
    a.s_addr = htonl(host_order);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

std::optional<std::string> CanonicalAddress(std::string_view text) {
    if (text.empty()) return std::string("0.0.0.0");
    const std::optional<uint32_t> a = HostOrder(text);
    if (!a) return std::nullopt;
    return Dotted(*a);
}

std::string ShownAddress(std::string_view file_text) {
    const std::optional<uint32_t> a = HostOrder(file_text);
    return a ? Dotted(*a) : std::string(kUnreadableAddress);
}

bool IsNetMask(std::string_view canonical) {
    const std::optional<uint32_t> m = HostOrder(canonical);
    if (!m) return false;
    const uint32_t inverted = ~*m;
    return (inverted & (inverted + 1)) == 0;
}

std::optional<uint16_t> ParseHttpPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int port = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The number must reach the end of the text: 80a stops at the a and is refused.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    if (port < kMinHttpPort || port > kMaxHttpPort) return std::nullopt;
    return static_cast<uint16_t>(port);
}

}  // namespace corvane::devsettings
