// H.264 clips made by ffmpeg for the decoder tests, and ffmpeg's own
// per-picture MD5s of them as the referee.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/decoder/decoded_picture.h"
#include "zandor/zandor_video.h"

namespace h264test {

struct ClipSpec {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint32_t frames;
    uint32_t b_frames;
    uint32_t key_interval;
    const char* x264_params;  // "" for none
};

inline void PrintTo(const ClipSpec& clip, std::ostream* os) {
    *os << clip.name;
}

// Annex-B file of the clip, made on first use and kept in the build's test
// data folder for the other test processes.
std::string clip_path(const ClipSpec& clip);

// ffmpeg's MD5 of every picture of `path` (yuv420p, display order), after
// the video filter `filter` when one is given.
std::vector<std::string> ffmpeg_picture_md5s(const std::string& path,
                                             const std::string& filter = "");

std::string md5_hex(std::span<const uint8_t> bytes);

// MD5 of a decoded picture packed as Y, U, V without padding.
std::string picture_md5(const decoder::DecodedPicture& picture);
// The same for a picture of the exported C interface.
inline std::string picture_md5(const ::DecodedPicture& p) {
    return picture_md5(decoder::DecodedPicture{p.present, p.y, p.u, p.v, p.width, p.height,
                                               p.y_stride, p.uv_stride, 0});
}

}  // namespace h264test
