// Test data for the transport: deterministic bytes that differ by position
// and seed, so that a byte lost, repeated or out of place shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvex::rudp::testing {

inline std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<uint8_t>(x);
    }
    return out;
}

}  // namespace halvex::rudp::testing
