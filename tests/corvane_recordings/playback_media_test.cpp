// A recording the video control wrote (H.264 from libx264 with an AAC
// tone, through its MP4 writer) is listed by the recordings browser and,
// on a double click, plays in the media player: the player reaches the
// playing state, its position advances, and its sound goes to a PulseAudio
// null sink of the test's own.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "corvane/live/media_player_control.h"
#include "corvane/live/video_control.h"
#include "corvane/recordings/recordings_browser.h"
#include "platform/media/aac/aac_encoder.h"
#include "platform/media/player/player.h"
#include "tests/corvane_live/player_fixture.h"
#include "tests/corvane_recordings/browsers_fixture.h"
#include "tests/platform_media/pulse_daemon.h"
#include "tests/support/h264_clips.h"
#include "tests/support/programs.h"
#include "tests/support/window_look.h"
#include "veltro/media/mp4/mp4_file.h"

namespace recordings_test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFrames = 100;  // four seconds
constexpr uint32_t kFrameStepMs = 40;
constexpr uint32_t kSoundRateHz = 8000;
constexpr uint32_t kAacStepMs = 128;  // 1024 samples at 8000 Hz
constexpr uint32_t kH264 = 1;
constexpr uint32_t kAac = 59;

// AAC frames of a 440 Hz tone from the encoder the video control records
// with.
std::vector<std::vector<uint8_t>> ToneFrames(uint32_t count) {
    auto encoder = platform::aac::Encoder::open(kSoundRateHz, 1);
    if (!encoder) return {};
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> out(encoder->max_output_bytes());
    std::vector<int16_t> pcm(platform::aac::kFrameSamplesPerChannel);
    uint64_t sample = 0;
    for (uint32_t call = 0; frames.size() < count && call < count + 8; ++call) {
        for (int16_t& v : pcm)
            v = int16_t(8000 * std::sin(2 * M_PI * 440.0 * double(sample++) / kSoundRateHz));
        const int32_t n =
            encoder->encode(pcm.data(), uint32_t(pcm.size()), out.data(), uint32_t(out.size()));
        if (n < 0) return {};
        if (n > 0) frames.emplace_back(out.begin(), out.begin() + n);
    }
    return frames;
}

// Writes a recording as the video wall does: picture first, then the
// recording of the same name.
void WriteRecording(const fs::path& stem) {
    const std::string clip = test_support::h264_clip(
        {.width = 320, .height = 240, .frames = kFrames, .key_interval = 25});
    const auto units = test_support::access_units(clip);
    ASSERT_EQ(units.size(), kFrames);
    const auto sound = ToneFrames(kFrames * kFrameStepMs / kAacStepMs);
    ASSERT_FALSE(sound.empty());
    ASSERT_EQ(MakeJpeg(fs::path(stem.string() + ".jpg"), "blue"), "");
    veltro::mp4::Mp4Writer writer;
    ASSERT_EQ(writer.open(stem.string() + ".mp4"), 0);
    uint32_t sound_ms = 0;
    size_t next_sound = 0;
    for (uint32_t i = 0; i < kFrames; ++i) {
        const uint32_t video_ms = i * kFrameStepMs;
        ASSERT_EQ(writer.write_video_frame(kH264, video_ms, units[i]), 0);
        while (next_sound < sound.size() && sound_ms <= video_ms) {
            ASSERT_EQ(writer.write_audio_frame(kAac, sound_ms, sound[next_sound++]), 0);
            sound_ms += kAacStepMs;
        }
    }
    ASSERT_EQ(writer.close(), 0);
}

class RecordingPlayback : public BrowsersTest {};

TEST_F(RecordingPlayback, ARecordingOfTheVideoControlPlaysInThePlayer) {
    mediatest::PulseDaemon daemon;
    ASSERT_TRUE(daemon.ok()) << daemon.error();
    ::setenv("PULSE_SERVER", daemon.server().c_str(), 1);

    const fs::path root = Path("Record");
    WriteRecording(root / "DEVP0001" / "2024-03-05(07-08-09-000)");
    const auto probe =
        test_support::probe_video((root / "DEVP0001" / "2024-03-05(07-08-09-000).mp4").string());
    ASSERT_EQ(probe.frames, int(kFrames)) << probe.output;

    corvane::recordings::RecordingsBrowserOptions options;
    options.devices = [] { return std::vector<std::string>{"DEVP0001"}; };
    options.folder = [root] { return root; };
    options.make_video_control = [](std::string*) -> std::unique_ptr<corvane::live::VideoControl> {
        return nullptr;
    };
    corvane::recordings::RecordingsBrowser browser(nullptr, options);
    QSignalSpy devices(&browser, &corvane::recordings::RecordingsBrowser::DevicesListed);
    ASSERT_TRUE(WaitFor([&] { return devices.count() == 1; }));
    browser.resize(1000, 700);
    browser.show();
    browser.LoadFolder();
    ASSERT_TRUE(WaitFor([&] { return browser.FileCount() == 1; }));

    browser.PlayEntry(0);
    platform::media::Player& player = *browser.player()->player();
    ASSERT_TRUE(player_test::WaitForPicture(player))
        << "state " << int(player.state()) << ": " << player.message().toStdString();
    // The length may be told a little after playing starts.
    EXPECT_TRUE(WaitFor(
        [&] { return std::abs(player.duration() - qint64{kFrames * kFrameStepMs}) <= 200; }, 5000))
        << "duration " << player.duration();
    // Its controls are whole and named, as a person sees them.
    test_support::SaveShot(&browser, "local_playback");
    const QRegularExpression controls(QStringLiteral("(^|/)player"));
    EXPECT_EQ(test_support::LookFaults(&browser).filter(controls), QStringList());
    EXPECT_EQ(test_support::FocusableWithoutNames(&browser).filter(controls), QStringList());
    const qint64 first = player.position();
    EXPECT_TRUE(player_test::RunUntil([&] { return player.position() >= first + 500; }))
        << "the position stays at " << player.position();
    // Its sound is a stream of the test's own sound server.
    const auto inputs = test_support::run_program({"pactl", "list", "short", "sink-inputs"},
                                                  {"PULSE_SERVER=" + daemon.server()});
    EXPECT_EQ(inputs.status, 0);
    EXPECT_FALSE(inputs.output.empty()) << "no sound stream reached the null sink";

    browser.ShowLocalMode();
    browser.player()->Close();
    EXPECT_EQ(player.state(), platform::media::PlayerState::kEmpty);
}

}  // namespace
}  // namespace recordings_test
