// What an H.264 sequence parameter set says of the pictures that follow:
// profile, level and size, read in full (High-profile fields, scaling lists,
// field coding and cropping; emulation-prevention bytes removed).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace decoder {

struct SpsInfo {
    uint8_t profile_idc = 0;
    uint8_t constraint_flags = 0;
    uint8_t level_idc = 0;
    uint32_t width = 0;  // displayed size: after the frame cropping
    uint32_t height = 0;
    uint32_t coded_width = 0;  // whole macroblocks, both fields of field coding
    uint32_t coded_height = 0;
};

// `nal_unit` starts with the unit's header byte (type 7) and holds its
// payload; nothing when it is not a sequence parameter set or cannot be read.
std::optional<SpsInfo> parse_sps(std::span<const uint8_t> nal_unit);

}  // namespace decoder
