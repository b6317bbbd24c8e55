// Golden bytes written as hex text ("01 23 45 67"), blanks ignored.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace halvex_test {

inline std::vector<uint8_t> hex_bytes(std::string_view text) {
    std::vector<uint8_t> out;
    // The first digit of a pair, or -1 between pairs. For "4F" it holds 4, then 4 << 4 | 15 gives
    // 0x4F. Blanks leave it alone, so "4 F" reads the same.
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c == ' ' || c == '\n') {
            continue;
        } else {
            // Throwing makes a typo in golden bytes fail the test instead of shifting the bytes
            // after it. Tabs end up here too: only spaces and newlines are skipped.
            throw std::invalid_argument("not hex: " + std::string(1, c));
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

inline std::vector<uint8_t> zeros(size_t n) {
    return std::vector<uint8_t>(n, 0);
}

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies the characters alone; a literal's terminating zero is not included.
inline std::vector<uint8_t> text_bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace halvex_test
