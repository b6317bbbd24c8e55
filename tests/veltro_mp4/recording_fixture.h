// Frames for recordings in tests: H.264 frames built from real parameter sets
// (libx264's, 1920x1080 High) and stand-in slices, and AAC stand-ins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/veltro_mp4/box_walk.h"
#include "veltro/media/mp4/mp4_file.h"

namespace mp4_test {

// libx264's SPS of a 1920x1080 High-profile stream (cropped from 1088) and
// a PPS.
inline const std::vector<uint8_t> kSps1080 =
    hex("67640028acd940780227e5c044000003000400000300c83c60c658");
inline const std::vector<uint8_t> kPps = hex("68ebe3cb22c0");

inline void append_unit(std::vector<uint8_t>& frame, const std::vector<uint8_t>& unit,
                        bool long_start_code) {
    if (long_start_code) frame.push_back(0);
    frame.insert(frame.end(), {0, 0, 1});
    frame.insert(frame.end(), unit.begin(), unit.end());
}

// A key frame: SPS, PPS (4-byte start codes) and an IDR slice (3-byte).
inline std::vector<uint8_t> key_frame(uint8_t fill = 0x11) {
    std::vector<uint8_t> frame;
    append_unit(frame, kSps1080, true);
    append_unit(frame, kPps, true);
    append_unit(frame, {0x65, 0x88, 0x84, fill, fill, fill}, false);
    return frame;
}

// A predicted frame: one non-IDR slice.
inline std::vector<uint8_t> p_frame(uint8_t fill = 0x22) {
    std::vector<uint8_t> frame;
    append_unit(frame, {0x41, 0x9A, fill, fill}, true);
    return frame;
}

inline std::vector<uint8_t> aac_frame(uint8_t fill = 0x33) {
    return std::vector<uint8_t>(20, fill);
}

// The bytes of a finished recording.
inline std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    return test_support::read_file(path);
}

}  // namespace mp4_test
