// Recordings through the live pump: libx264 clips (Main and High, 704x576
// and 1920x1080) and an A-law tone in the voice kit's headed frames go in
// as the link hands them out; ffprobe and ffmpeg judge the MP4 file that
// comes out.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/media/voice/g711.h"
#include "platform/media/voice/voice_frame.h"
#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/media_referees.h"
#include "tests/support/wait.h"
#include "tests/veltro_channel/channel_fixture.h"

namespace {

using channel_test::FakeFrameSource;
using channel_test::FakeOwner;
using test_support::ffmpeg_says;
using test_support::stream_field;
using test_support::tone_power;

constexpr uint32_t kFrames = 50;
constexpr uint32_t kFrameStepMs = 40;
constexpr uint32_t kSoundRateHz = 8000;
constexpr double kToneHz = 440.0;
// Samples per sound frame: 40 ms, one per video frame.
constexpr uint32_t kSoundFrameSamples = 320;
constexpr uint32_t kWaitMs = 120000;

// One headed A-law frame of the tone, from sample `first` on.
std::vector<uint8_t> ToneFrame(uint64_t first) {
    std::vector<uint8_t> frame(platform::voice::kFrameHeaderBytes + kSoundFrameSamples);
    platform::voice::write_frame_header(frame.data(), kSoundFrameSamples);
    for (uint32_t i = 0; i < kSoundFrameSamples; ++i) {
        const double t = double(first + i) / kSoundRateHz;
        frame[platform::voice::kFrameHeaderBytes + i] =
            platform::voice::alaw_encode(int16_t(8000 * std::sin(2 * M_PI * kToneHz * t)));
    }
    return frame;
}

bool wait_until_released(const FakeFrameSource& source) {
    return test_support::wait_until(
        [&] { return source.Released(0) == kFrames && source.Released(1) == kFrames; }, kWaitMs);
}

struct ClipCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    const char* x264_params;
    const char* profile;
};

class ChannelRecording : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ChannelRecording, PlaysEveryFrameAndTheToneWithoutABuzz) {
    const ClipCase& c = GetParam();
    test_support::TempDir dir;
    const std::string source_clip = test_support::h264_clip({.width = c.width,
                                                             .height = c.height,
                                                             .frames = kFrames,
                                                             .key_interval = 20,
                                                             .x264_params = c.x264_params});
    const auto units = test_support::access_units(source_clip);
    ASSERT_EQ(units.size(), kFrames);

    FakeOwner owner;
    owner.audio_on = true;
    FakeFrameSource source;
    veltro::CP2pMediaChannel channel(&owner);
    channel.SetFrameSource(&source);
    ASSERT_TRUE(channel.StartLivePump());
    const std::string recording = (dir / "rec.mp4").string();
    ASSERT_EQ(channel.MediaChannelStartRecord(recording, false), 1);
    const uint32_t start_ms = 123456;
    for (uint32_t i = 0; i < kFrames; ++i) {
        const uint32_t ms = start_ms + i * kFrameStepMs;
        source.Push(0, {veltro::kFrameTypeVideo, ms, units[i]});
        source.Push(1, {2, ms, ToneFrame(uint64_t{i} * kSoundFrameSamples)});
    }
    ASSERT_TRUE(wait_until_released(source));
    channel.StopRecord();
    channel.StopLivePump();

    const auto probe = test_support::probe_video(recording);
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.codec_name, "h264");
    EXPECT_EQ(probe.width, int(c.width));
    EXPECT_EQ(probe.height, int(c.height));
    EXPECT_EQ(probe.frames, int(kFrames));
    EXPECT_EQ(stream_field(recording, "v:0", "profile"), c.profile);
    EXPECT_EQ(stream_field(recording, "a:0", "sample_rate"), "8000");

    EXPECT_EQ(
        ffmpeg_says({"ffmpeg", "-nostdin", "-v", "error", "-i", recording, "-f", "null", "-"}), "");

    // The video comes back out as the source's access units.
    const std::string annexb = (dir / "out.h264").string();
    EXPECT_EQ(ffmpeg_says({"ffmpeg", "-nostdin", "-v", "error", "-i", recording, "-map", "0:v",
                           "-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264", annexb}),
              "");
    EXPECT_TRUE(test_support::access_units(annexb) == units);

    // The sound is the tone: no click every frame where the kit's header
    // would have been played as four samples (a buzz at 8000 / 324 Hz and
    // its harmonics).
    std::string pcm;
    EXPECT_EQ(ffmpeg_says({"ffmpeg", "-nostdin", "-v", "error", "-i", recording, "-map", "0:a",
                           "-f", "s16le", "-ac", "1", "-ar", "8000", "-"},
                          &pcm),
              "");
    ASSERT_GT(pcm.size(), 2u * kSoundRateHz);  // a second at least
    const double tone = tone_power(pcm, kToneHz, kSoundRateHz);
    const double headed_frame_hz = double(kSoundRateHz) / (kSoundFrameSamples + 4);
    for (int harmonic = 1; harmonic <= 4; ++harmonic)
        EXPECT_GT(tone, 1000 * tone_power(pcm, harmonic * headed_frame_hz, kSoundRateHz))
            << harmonic;
    EXPECT_GT(tone, 1000 * tone_power(pcm, 1000.0, kSoundRateHz));
}

INSTANTIATE_TEST_SUITE_P(X264, ChannelRecording,
                         ::testing::Values(ClipCase{"main_704x576", 704, 576, "8x8dct=0", "Main"},
                                           ClipCase{"high_1920x1080", 1920, 1080, "", "High"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
