/*
 * Turns clip descriptions into files, has ffmpeg hash each picture of such a file, and hashes
 * decoded pictures the same way, so that a test can compare the two as strings. The path from
 * clip_path feeds ffmpeg_picture_md5s, which keeps ffmpeg's list as a shared file and parses it on
 * each call. Both sides must agree on unpadded Y, U, V order and lower-case hex.
 */
#include "tests/h264/clips.h"

#include <functional>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/programs.h"

extern "C" {
#include <libavutil/md5.h>
}

namespace h264test {

namespace fs = std::filesystem;

// The name is not passed on, so specs that differ only in name ask for the same clip.
std::string clip_path(const ClipSpec& clip) {
    test_support::ClipOptions options;
    options.width = clip.width;
    options.height = clip.height;
    options.frames = clip.frames;
    options.b_frames = clip.b_frames;
    options.key_interval = clip.key_interval;
    options.x264_params = clip.x264_params;
    return test_support::h264_clip(options);
}

// The list's file name comes from the clip's file name and the filter's hash; the clip's folder
// and the ffmpeg arguments take no part in it.
std::vector<std::string> ffmpeg_picture_md5s(const std::string& path, const std::string& filter) {
    // Shared by every test process of the build, as the clips are.
    const std::string list = test_support::shared_data_file(
        fs::path(path).filename().string() + "-" +
            std::to_string(std::hash<std::string>{}(filter)) + ".md5",
        [&](const std::string& temp) {
            std::vector<std::string> argv = {
                "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", path};
            // Has to follow the input, since ffmpeg applies options to the next file named.
            if (!filter.empty()) argv.insert(argv.end(), {"-vf", filter});
            // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate,
            // which would shift the list against the decoded pictures.
            argv.insert(argv.end(),
                        {"-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f", "framemd5", "-"});
            const test_support::ProgramResult r = test_support::run_program(argv);
            // Thrown before anything is written to temp.
            if (r.status != 0) throw std::runtime_error("ffmpeg failed on " + path);
            test_support::write_text(temp, r.output);
        });
    const std::string output = test_support::read_text(list);
    // Lines: stream, dts, pts, duration, size, md5.
    std::vector<std::string> md5s;
    size_t line_start = 0;
    while (line_start < output.size()) {
        size_t line_end = output.find('\n', line_start);
        // A last line without a newline still counts; line_start then passes the end and stops the
        // loop.
        if (line_end == std::string::npos) line_end = output.size();
        const std::string line = output.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        if (line.empty() || line[0] == '#') continue;
        // The MD5 is the last field, so the number of fields before it does not matter.
        const size_t comma = line.rfind(',');
        if (comma == std::string::npos) continue;
        size_t begin = comma + 1;
        while (begin < line.size() && line[begin] == ' ')
            ++begin;
        md5s.push_back(line.substr(begin));
    }
    return md5s;
}

std::string md5_hex(std::span<const uint8_t> bytes) {
    uint8_t digest[16];
    av_md5_sum(digest, bytes.data(), bytes.size());
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

std::string picture_md5(const decoder::DecodedPicture& p) {
    std::vector<uint8_t> packed;
    auto append = [&](const uint8_t* plane, uint32_t width, uint32_t height, uint32_t stride) {
        for (uint32_t row = 0; row < height; ++row) {
            const uint8_t* line = plane + static_cast<size_t>(row) * stride;
            packed.insert(packed.end(), line, line + width);
        }
    };
    // A 352x288 picture packs to 101376 + 2 * 25344 = 152064 bytes. The halves round down, so
    // width and height must be even to match ffmpeg's chroma planes.
    append(p.y, p.width, p.height, p.y_stride);
    append(p.u, p.width / 2, p.height / 2, p.uv_stride);
    append(p.v, p.width / 2, p.height / 2, p.uv_stride);
    return md5_hex(packed);
}

}  // namespace h264test
