// Hexadecimal numbers in text files (route tables, stored settings).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// One to eight hex digits of either case, nothing else; no prefix, no sign.
inline std::optional<uint32_t> parse_hex_u32(std::string_view s) {
    if (s.empty() || s.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
        uint32_t d;
        if (c >= '0' && c <= '9') {
            d = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        v = v << 4 | d;
    }
    return v;
}

}  // namespace platform
