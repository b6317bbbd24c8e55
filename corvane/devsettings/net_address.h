// The LAN page's address and port fields: read and checked with inet_pton
// (a dotted quad and nothing else), never with the lenient inet_addr.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::devsettings {

inline constexpr int kMinHttpPort = 1;
inline constexpr int kMaxHttpPort = 65535;
// What a field shows for a text the device sent that is no address.
inline constexpr std::string_view kUnreadableAddress = "255.255.255.255";

// The dotted form of an IPv4 address text; an empty text is 0.0.0.0;
// nothing for anything else.
std::optional<std::string> CanonicalAddress(std::string_view text);
// What a field shows for a text of the exchange file.
std::string ShownAddress(std::string_view file_text);
// True for a subnet mask: ones from the top, then zeros only.
bool IsNetMask(std::string_view canonical);
// The port of a text of digits only, kMinHttpPort to kMaxHttpPort.
std::optional<uint16_t> ParseHttpPort(std::string_view text);

}  // namespace corvane::devsettings
