// Big-endian box assembly: boxes are laid out in memory, their sizes patched
// once their children are in, and then written out in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace veltro::mp4 {

class BoxBuffer {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    void u24(uint32_t v) {
        u8(uint8_t(v >> 16));
        u16(uint16_t(v));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v >> 16));
        u16(uint16_t(v));
    }
    // Four characters of a box type or brand.
    void fourcc(std::string_view code) {
        for (size_t i = 0; i < 4; ++i)
            u8(i < code.size() ? uint8_t(code[i]) : 0);
    }
    void bytes(std::span<const uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }

    // Starts a box whose size is patched by `end_box`; returns its position.
    size_t begin_box(std::string_view type) {
        const size_t at = bytes_.size();
        u32(0);
        fourcc(type);
        return at;
    }
    void end_box(size_t at) { patch_u32(at, uint32_t(bytes_.size() - at)); }
    void patch_u32(size_t at, uint32_t v) {
        bytes_[at] = uint8_t(v >> 24);
        bytes_[at + 1] = uint8_t(v >> 16);
        bytes_[at + 2] = uint8_t(v >> 8);
        bytes_[at + 3] = uint8_t(v);
    }

    size_t size() const { return bytes_.size(); }
    std::span<const uint8_t> view() const { return bytes_; }
    std::vector<uint8_t>& data() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

inline uint32_t load_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint16_t load_be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
inline void store_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace veltro::mp4
