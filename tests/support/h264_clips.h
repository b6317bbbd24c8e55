// H.264 clips made by ffmpeg (libx264 over its testsrc pattern) and ffprobe's
// reading of an H.264 stream: the referees of the media tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct ClipOptions {
    uint32_t width = 320;
    uint32_t height = 240;
    uint32_t frames = 25;
    uint32_t b_frames = 0;
    uint32_t key_interval = 25;  // frames from one key frame to the next, exactly
    std::string x264_params{};   // more libx264 parameters ("a=1:b=2"), or none
    // A lavfi source instead of testsrc, given its size and rate
    // ("color=c=black" makes "color=c=black:size=WxH:rate=25"), and filters
    // applied to it (a -vf chain), if any.
    std::string source{};
    std::string filter{};
    std::string pix_fmt = "yuv420p";
    // The range the stream declares ("pc" full, "tv" limited), or none:
    // the samples are encoded as the source made them either way.
    std::string color_range{};
};

// An Annex-B clip of `options.frames` frames at 25 fps (veryfast, one
// thread, no scene cuts), made once per build in the shared test data.
// Throws when ffmpeg fails.
std::string h264_clip(const ClipOptions& options);

// The access units of an Annex-B file, each as it stands in the file.
std::vector<std::vector<uint8_t>> access_units(const std::string& path);

// What ffprobe reads of the first video stream of a file, counting every
// frame it decodes. `status` is ffprobe's exit status; the values are those
// of its output, which `output` holds as it printed it.
struct VideoProbe {
    int status = -1;
    std::string codec_name;
    int width = 0;
    int height = 0;
    int frames = -1;
    std::string output;
};
VideoProbe probe_video(const std::string& path);

}  // namespace test_support
