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

// The 244-byte record that sets two plans of channel 0, both on:
// 8:5:3 to 9:7:2 on Monday and Wednesday, 22:0:0 to 23:59:59 on Sunday.
inline std::vector<uint8_t> TwoPlansSetRecord() {
    std::vector<uint8_t> record =
        Hex("02000000"
            "00000000 03000000 08050300 09070200 02000000 00000000 02000000 00000000 00000000"
            "00000000 00000000 00000000"
            "00000000 03000000 16000000 173B3B00 01000000 06000000 00000000 00000000 00000000"
            "00000000 00000000 00000000");
    record.resize(244, 0);
    return record;
}

}  // namespace pages_test
