// Picture sizes read from a stream's own headers: an H.264 sequence
// parameter set and a JPEG frame header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/decoder/sps_parser.h"

namespace veltro::mp4 {

// The sequence parameter set is read by the decoder's own parser.
using decoder::SpsInfo;
using decoder::parse_sps;

struct JpegSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size in the first start-of-frame segment (baseline, extended or
// progressive) reached from the start-of-image marker by skipping segments
// by their lengths. Nothing before the image data or for a damaged chain.
std::optional<JpegSize> parse_jpeg_size(std::span<const uint8_t> jpeg);

}  // namespace veltro::mp4
