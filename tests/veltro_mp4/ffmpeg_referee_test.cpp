// Recordings of real libx264 clips with AAC sound, judged by ffprobe and
// ffmpeg: every frame decodes at the right size, ffmpeg has nothing to
// complain about, and the video comes back out as the source's access units.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "platform/media/aac/aac_encoder.h"
#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/media_referees.h"
#include "tests/support/programs.h"
#include "veltro/media/mp4/mp4_file.h"

namespace {

using test_support::ffmpeg_says;
using test_support::lines_of;
using test_support::run_program;
using test_support::stream_field;
using veltro::mp4::Mp4Writer;

constexpr uint32_t kFrames = 50;
constexpr uint32_t kFrameStepMs = 40;
constexpr uint32_t kAacStepMs = 128;  // 1024 samples at 8000 Hz

constexpr uint32_t kSoundRateHz = 8000;
constexpr double kToneHz = 440.0;

// Raw AAC frames of a 440 Hz tone, 8000 Hz mono, from the platform's AAC
// encoder, whose decoder-specific information is the one the file carries.
std::vector<std::vector<uint8_t>> aac_frames(uint32_t count) {
    auto encoder = platform::aac::Encoder::open(kSoundRateHz, 1);
    if (!encoder) return {};
    EXPECT_EQ(encoder->decoder_specific_info(), (std::vector<uint8_t>{0x15, 0x88}));
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> out(encoder->max_output_bytes());
    std::vector<int16_t> pcm(platform::aac::kFrameSamplesPerChannel);
    uint64_t sample = 0;
    for (uint32_t call = 0; frames.size() < count && call < count + 8; ++call) {
        for (int16_t& v : pcm) {
            v = int16_t(8000 * std::sin(2 * M_PI * kToneHz * double(sample++) / kSoundRateHz));
        }
        const int32_t n =
            encoder->encode(pcm.data(), uint32_t(pcm.size()), out.data(), uint32_t(out.size()));
        if (n < 0) return {};
        if (n > 0) frames.emplace_back(out.begin(), out.begin() + n);
    }
    return frames;
}

double power_at(const std::string& pcm, double hz) {
    return test_support::tone_power(pcm, hz, kSoundRateHz);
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
    const auto sound = aac_frames(24);
    ASSERT_EQ(sound.size(), 24u);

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
    // The sound decodes to the tone.
    std::string pcm;
    EXPECT_EQ(ffmpeg_says({"ffmpeg", "-nostdin", "-v", "error", "-i", recording, "-map", "0:a",
                           "-f", "s16le", "-ac", "1", "-ar", "8000", "-"},
                          &pcm),
              "");
    EXPECT_GT(pcm.size(), 2u * kSoundRateHz / 2);  // a second at least
    EXPECT_GT(power_at(pcm, kToneHz), 100 * power_at(pcm, 1000.0));
    EXPECT_GT(power_at(pcm, kToneHz), 100 * power_at(pcm, 49.0));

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

namespace {

// Files the other way round: MP4s that ffmpeg made (its muxer keeps the
// parameter sets in the sample entry only; with B-frames it adds a
// composition offset table and an edit list), read by the reader and judged
// by ffmpeg again: the samples, joined as the reader gives them, make an
// H.264 stream ffmpeg decodes whole, and every key sample begins with an SPS,
// as a decoder joining the stream there needs.
struct MadeByFfmpeg {
    const char* name;
    uint32_t b_frames;
    const char* movflags;
};

void PrintTo(const MadeByFfmpeg& c, std::ostream* os) {
    *os << c.name;
}

class FfmpegMadeFile : public ::testing::TestWithParam<MadeByFfmpeg> {};

TEST_P(FfmpegMadeFile, KeySamplesBringTheParameterSetsAndEverySampleDecodes) {
    constexpr uint32_t kMadeFrames = 30;
    test_support::TempDir dir;
    const std::string mp4 = (dir / "made.mp4").string();
    std::vector<std::string> argv = {"ffmpeg",       "-nostdin",
                                     "-hide_banner", "-loglevel",
                                     "error",        "-y",
                                     "-f",           "lavfi",
                                     "-i",           "testsrc=size=320x240:rate=25",
                                     "-frames:v",    std::to_string(kMadeFrames),
                                     "-c:v",         "libx264",
                                     "-preset",      "veryfast",
                                     "-pix_fmt",     "yuv420p",
                                     "-g",           "10",
                                     "-bf",          std::to_string(GetParam().b_frames)};
    if (*GetParam().movflags) argv.insert(argv.end(), {"-movflags", GetParam().movflags});
    argv.push_back(mp4);
    ASSERT_EQ(ffmpeg_says(argv), "");

    veltro::mp4::Mp4Reader reader;
    ASSERT_EQ(reader.open(mp4), veltro::mp4::kMp4Ok);
    std::vector<uint8_t> stream;
    std::vector<uint8_t> buffer(1 << 20);
    uint32_t samples = 0;
    uint32_t keys = 0;
    for (;;) {
        veltro::mp4::Mp4Reader::FrameHeader header;
        const int32_t rc = reader.read(header, buffer);
        if (rc == veltro::mp4::kMp4EndOfFile) break;
        ASSERT_EQ(rc, veltro::mp4::kMp4Ok);
        ASSERT_EQ(header.codec, veltro::mp4::kCodecH264);
        ASSERT_GE(header.size, 5u);
        ASSERT_EQ((std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4)),
                  (std::vector<uint8_t>{0, 0, 0, 1}));
        if (header.key) {
            ++keys;
            EXPECT_EQ(buffer[4] & 0x1F, 7) << "key sample " << samples << " without its SPS";
        } else {
            EXPECT_NE(buffer[4] & 0x1F, 7) << "sample " << samples;
        }
        stream.insert(stream.end(), buffer.begin(), buffer.begin() + header.size);
        ++samples;
    }
    EXPECT_EQ(samples, kMadeFrames);
    EXPECT_EQ(keys, 3u);
    const std::string h264 = (dir / "read.264").string();
    test_support::write_file(h264, stream);
    EXPECT_EQ(stream_field(h264, "v:0", "nb_read_frames"), std::to_string(kMadeFrames));
    EXPECT_EQ(ffmpeg_says({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", h264,
                           "-f", "null", "-"}),
              "");

    // A seek lands on a key sample, which brings its parameter sets again.
    reader.seek(500);
    veltro::mp4::Mp4Reader::FrameHeader header;
    ASSERT_EQ(reader.read(header, buffer), veltro::mp4::kMp4Ok);
    EXPECT_TRUE(header.key);
    EXPECT_EQ(buffer[4] & 0x1F, 7);
}

INSTANTIATE_TEST_SUITE_P(Muxed, FfmpegMadeFile,
                         ::testing::Values(MadeByFfmpeg{"NoBFrames", 0, ""},
                                           MadeByFfmpeg{"BFrames", 2, ""},
                                           MadeByFfmpeg{"IndexFirst", 2, "+faststart"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
