// Little-endian field encoding for file records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zandor {

// Shifts set the order, so it is the same on any host: 0x12345678 is stored as 78 56 34 12.
inline void PutLe32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t GetLe32(const uint8_t* in) {
    // Each byte is widened first; a plain 0x80 << 24 would not fit an int.
    return uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) |
           (uint32_t{in[3]} << 24);
}

inline void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    PutLe32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace zandor
