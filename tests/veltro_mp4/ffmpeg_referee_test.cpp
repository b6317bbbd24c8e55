// Recordings of real libx264 clips with AAC sound, judged by ffprobe and
// ffmpeg: every frame decodes at the right size, ffmpeg has nothing to
// complain about, and the video comes back out as the source's access units.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/programs.h"
#include "veltro/media/mp4/mp4_file.h"

namespace {

using test_support::run_program;
using veltro::mp4::Mp4Writer;

constexpr uint32_t kFrames = 50;
constexpr uint32_t kFrameStepMs = 40;
constexpr uint32_t kAacStepMs = 128;  // 1024 samples at 8000 Hz

// Raw AAC frames (ADTS headers taken off) of a 440 Hz tone, 8000 Hz mono,
// made by ffmpeg's encoder.
std::vector<std::vector<uint8_t>> aac_frames() {
    const std::string path =
        test_support::shared_data_file("tone-8k.aac", [](const std::string& p) {
            const auto r =
                run_program({"ffmpeg", "-nostdin", "-v",
                             "error",  "-y",       "-f",
                             "lavfi",  "-i",       "sine=frequency=440:sample_rate=8000:duration=4",
                             "-c:a",   "aac",      "-ac",
                             "1",      "-ar",      "8000",
                             "-b:a",   "16k",      "-f",
                             "adts",   p});
            if (r.status != 0) throw std::runtime_error("ffmpeg could not make the AAC tone");
        });
    const auto adts = test_support::read_file(path);
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    while (at + 7 <= adts.size() && adts[at] == 0xFF && (adts[at + 1] & 0xF0) == 0xF0) {
        const size_t header = (adts[at + 1] & 1) ? 7 : 9;
        const size_t length =
            size_t(adts[at + 3] & 3) << 11 | size_t(adts[at + 4]) << 3 | adts[at + 5] >> 5;
        if (length <= header || at + length > adts.size()) break;
        frames.emplace_back(adts.begin() + long(at + header), adts.begin() + long(at + length));
        at += length;
    }
    return frames;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The MD5 of each unit, by md5sum.
std::vector<std::string> md5_of(const std::vector<std::vector<uint8_t>>& units,
                                const std::filesystem::path& folder) {
    std::vector<std::string> argv = {"md5sum"};
    for (size_t i = 0; i < units.size(); ++i) {
        const auto path = folder / ("au" + std::to_string(i));
        test_support::write_file(path, units[i]);
        argv.push_back(path.string());
    }
    std::vector<std::string> sums;
    for (const std::string& line : lines_of(run_program(argv).output))
        sums.push_back(line.substr(0, 32));
    return sums;
}

// What ffmpeg's log of one run says (its standard error).
std::string ffmpeg_says(const std::vector<std::string>& argv, std::string* output = nullptr) {
    const std::string log = test_support::program_log("ffmpeg");
    const auto before = std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0;
    const auto r = run_program(argv);
    if (output) *output = r.output;
    std::string said = test_support::read_text(log).substr(size_t(before));
    if (r.status != 0) said += "exit status " + std::to_string(r.status);
    return said;
}

std::string stream_field(const std::string& path, const std::string& stream,
                         const std::string& field) {
    const auto r =
        run_program({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                     "-show_entries", "stream=" + field, "-of", "default=nw=1:nk=1", path});
    const auto lines = lines_of(r.output);
    return lines.empty() ? std::string() : lines.front();
}

struct ClipCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    const char* x264_params;
    const char* profile;
};

class FfmpegReferee : public ::testing::TestWithParam<ClipCase> {};

TEST_P(FfmpegReferee, RecordingPlaysFrameExact) {
    const ClipCase& c = GetParam();
    test_support::TempDir dir;
    const std::string source = test_support::h264_clip({.width = c.width,
                                                        .height = c.height,
                                                        .frames = kFrames,
                                                        .key_interval = 20,
                                                        .x264_params = c.x264_params});
    const auto units = test_support::access_units(source);
    ASSERT_EQ(units.size(), kFrames);
    const auto sound = aac_frames();
    ASSERT_GT(sound.size(), 20u);

    // Sound starts 300 ms before the picture (that part is not recorded).
    const std::string recording = dir / "rec.mp4";
    const uint32_t start_ms = 4000000000u;  // near the end of the 32-bit clock
    uint32_t written_sound = 0;
    {
        Mp4Writer writer;
        ASSERT_EQ(writer.open(recording), 0);
        uint32_t sound_ms = start_ms - 300;
        size_t next_sound = 0;
        for (uint32_t i = 0; i < kFrames; ++i) {
            const uint32_t video_ms = start_ms + i * kFrameStepMs;
            while (next_sound < sound.size() && sound_ms <= video_ms) {
                ASSERT_EQ(writer.write_audio_frame(59, sound_ms, sound[next_sound++]), 0);
                if (sound_ms >= start_ms) ++written_sound;
                sound_ms += kAacStepMs;
            }
            ASSERT_EQ(writer.write_video_frame(1, video_ms, units[i]), 0);
        }
        ASSERT_EQ(writer.close(), 0);
    }

    const auto probe = test_support::probe_video(recording);
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.codec_name, "h264");
    EXPECT_EQ(probe.width, int(c.width));
    EXPECT_EQ(probe.height, int(c.height));
    EXPECT_EQ(probe.frames, int(kFrames));
    EXPECT_EQ(stream_field(recording, "v:0", "profile"), c.profile);
    EXPECT_EQ(stream_field(recording, "a:0", "nb_read_frames"), std::to_string(written_sound));
    EXPECT_EQ(stream_field(recording, "a:0", "sample_rate"), "8000");

    EXPECT_EQ(
        ffmpeg_says({"ffmpeg", "-nostdin", "-v", "error", "-i", recording, "-f", "null", "-"}), "");

    std::string framemd5;
    EXPECT_EQ(ffmpeg_says({"ffmpeg", "-nostdin", "-v", "error", "-i", recording, "-map", "0:v",
                           "-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "framemd5", "-"},
                          &framemd5),
              "");
    std::vector<std::string> got;
    for (const std::string& line : lines_of(framemd5)) {
        if (line[0] == '#') continue;
        got.push_back(line.substr(line.size() - 32));
    }
    EXPECT_EQ(got, md5_of(units, dir.path()));
}

INSTANTIATE_TEST_SUITE_P(X264, FfmpegReferee,
                         ::testing::Values(ClipCase{"main_704x576", 704, 576, "8x8dct=0", "Main"},
                                           ClipCase{"high_1920x1080", 1920, 1080, "", "High"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
