// Picture sizes read from a stream's own headers: an H.264 sequence
// parameter set and a JPEG frame header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace veltro::mp4 {

struct SpsInfo {
    uint8_t profile_idc = 0;
    uint8_t constraint_flags = 0;
    uint8_t level_idc = 0;
    uint32_t width = 0;  // displayed size: after the frame cropping
    uint32_t height = 0;
};

// Parses a sequence parameter set NAL unit (header byte first, no start
// code, emulation-prevention bytes still in). Nothing for a unit that is not
// an SPS, is cut short or gives an impossible size.
std::optional<SpsInfo> parse_sps(std::span<const uint8_t> nal_unit);

struct JpegSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size in the first start-of-frame segment (baseline, extended or
// progressive) reached from the start-of-image marker by skipping segments
// by their lengths. Nothing before the image data or for a damaged chain.
std::optional<JpegSize> parse_jpeg_size(std::span<const uint8_t> jpeg);

}  // namespace veltro::mp4
