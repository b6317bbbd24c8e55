// Big-endian box assembly: boxes are laid out in memory, their sizes patched
// once their children are in, and then written out in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/byte_order.h"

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
    void patch_u32(size_t at, uint32_t v) { platform::store_be32(bytes_.data() + at, v); }

    size_t size() const { return bytes_.size(); }
    std::span<const uint8_t> view() const { return bytes_; }
    std::vector<uint8_t>& data() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

using platform::load_be16;
using platform::load_be32;
using platform::store_be32;

}  // namespace veltro::mp4
