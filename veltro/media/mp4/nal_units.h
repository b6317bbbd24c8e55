// NAL units of an H.264 frame as devices send it: Annex-B, units behind 3-
// or 4-byte start codes (00 00 01 or 00 00 00 01).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace veltro::mp4 {

constexpr uint8_t kNalTypeIdr = 5;
constexpr uint8_t kNalTypeSps = 7;
constexpr uint8_t kNalTypePps = 8;

// Walks the units of one frame without copying. Bytes before the first start
// code count as a unit of their own (a frame without any start code is one
// unit); trailing zero bytes before a start code belong to no unit; empty
// units are skipped.
class NalUnitWalker {
public:
    explicit NalUnitWalker(std::span<const uint8_t> frame);
    // The next unit (without its start code), or an empty span at the end.
    std::span<const uint8_t> next();

private:
    std::span<const uint8_t> frame_;
    size_t position_ = 0;
};

inline uint8_t nal_type(std::span<const uint8_t> unit) {
    return unit.empty() ? 0 : uint8_t(unit[0] & 0x1F);
}

}  // namespace veltro::mp4
