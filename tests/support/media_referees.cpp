/*
 * Runs ffmpeg and ffprobe for tests and returns what they print as text, and measures one
 * frequency in raw sound. make_av_recording goes through ffmpeg_says, which cuts this run's part
 * out of the log that run_program appends to. stream_field instead reads standard output and keeps
 * its first non-empty line.
 */
#include "tests/support/media_referees.h"

#include <cmath>
#include <filesystem>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace test_support {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string ffmpeg_says(const std::vector<std::string>& argv, std::string* output) {
    const std::string log = program_log("ffmpeg");
    // The log grows from run to run, so its size beforehand marks where this run's text starts:
    // 300 bytes before and 340 after leave the last 40. Runs sharing the log must not overlap.
    const auto before = std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0;
    const auto r = run_program(argv);
    if (output) *output = r.output;
    std::string said = read_text(log).substr(size_t(before));
    // Makes the result non-empty even when ffmpeg fails without a word.
    if (r.status != 0) said += "exit status " + std::to_string(r.status);
    return said;
}

std::string make_av_recording(const std::string& path, const std::string& size, int seconds) {
    return ffmpeg_says({"ffmpeg",    "-v",
                        "error",     "-y",
                        "-f",        "lavfi",
                        "-i",        "testsrc=size=" + size + ":rate=25",
                        "-f",        "lavfi",
                        "-i",        "sine=frequency=440:sample_rate=48000",
                        "-t",        std::to_string(seconds),
                        "-c:v",      "libx264",
                        "-pix_fmt",  "yuv420p",
                        "-c:a",      "aac",
                        "-movflags", "+faststart",
                        path});
}

std::string stream_field(const std::string& path, const std::string& stream,
                         const std::string& field) {
    const auto r =
        run_program({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                     "-show_entries", "stream=" + field, "-of", "default=nw=1:nk=1", path});
    const auto lines = lines_of(r.output);
    return lines.empty() ? std::string() : lines.front();
}

double tone_power(const std::string& pcm, double hz, uint32_t rate_hz) {
    const size_t count = pcm.size() / 2;
    // For 440 Hz at 48000 a second, k is about 1.99668.
    const double k = 2 * std::cos(2 * M_PI * hz / rate_hz);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        // Low byte first: 0x34, 0x12 make 0x1234. The uint8_t casts keep a negative char from
        // spreading its sign into the other byte.
        const int16_t v =
            int16_t(uint16_t(uint8_t(pcm[2 * i])) | uint16_t(uint8_t(pcm[2 * i + 1])) << 8);
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Not divided by the sample count, so compare only sounds of equal length.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

}  // namespace test_support
