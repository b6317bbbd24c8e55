// Bytes written as hexadecimal text ("02000000 0805..."), blanks ignored:
// the tests write expected records from their documented layout this way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pages_test {

inline std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

}  // namespace pages_test
