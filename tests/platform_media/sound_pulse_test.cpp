// The PulseAudio backend against a daemon of the test's own: exact capture
// from a pipe source, exact playback through a null sink's monitor, and the
// failures (no server, server gone).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/media/sound/sound_pulse.h"
#include "tests/platform_media/pulse_daemon.h"
#include "tests/platform_media/sink_recording.h"
#include "tests/support/wait.h"

namespace {

using namespace platform::sound;
using mediatest::PulseDaemon;

constexpr uint32_t kDeadlineMs = 10000;

// Reads blocks until `wanted` appears in what was captured (or the deadline).
bool capture_until_found(CaptureStream& capture, const std::vector<int16_t>& wanted,
                         std::vector<int16_t>* captured) {
    std::vector<uint8_t> block(capture.block_bytes());
    bool found = false;
    test_support::wait_until(
        [&] {
            const ReadResult r = capture.read_block(block.data(), 200);
            if (r == ReadResult::kFailed || r == ReadResult::kStopped) return true;
            if (r != ReadResult::kBlock) return false;
            const auto* samples = reinterpret_cast<const int16_t*>(block.data());
            captured->insert(captured->end(), samples, samples + block.size() / 2);
            found = std::search(captured->begin(), captured->end(), wanted.begin(), wanted.end()) !=
                    captured->end();
            return found;
        },
        kDeadlineMs);
    return found;
}

class PulseSoundTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(daemon_.ok()) << daemon_.error();
        PulseOptions options;
        options.server = daemon_.server();
        backend_ = std::make_unique<PulseSoundBackend>(options);
    }

    PulseDaemon daemon_;
    std::unique_ptr<PulseSoundBackend> backend_;
};

TEST_F(PulseSoundTest, CapturesTheSourceByteForByte) {
    auto capture = backend_->open_capture({});
    ASSERT_TRUE(capture);
    EXPECT_EQ(daemon_.record_streams(), 0) << "no microphone before start";
    ASSERT_TRUE(capture->start());
    EXPECT_EQ(daemon_.record_streams(), 1);

    // Whole blocks of 480 samples (a partial block stays in the ring), and
    // fewer than the ring holds, since the pipe delivers them all at once.
    const std::vector<int16_t> sound = mediatest::signal_without_zeros(12 * 480);
    ASSERT_TRUE(daemon_.feed_source(sound));
    std::vector<int16_t> captured;
    EXPECT_TRUE(capture_until_found(*capture, sound, &captured))
        << "captured " << captured.size() << " samples";

    capture->stop();
    EXPECT_EQ(daemon_.record_streams(), 0) << "stop releases the microphone";
    std::vector<uint8_t> block(960);
    EXPECT_EQ(capture->read_block(block.data(), 0), ReadResult::kStopped);
}

TEST_F(PulseSoundTest, PlaysThroughTheSinkByteForByte) {
    CaptureOptions monitor;
    monitor.device = PulseDaemon::kSinkMonitor;
    auto capture = backend_->open_capture(monitor);
    ASSERT_TRUE(capture);
    ASSERT_TRUE(capture->start());

    auto playback = backend_->open_playback({PcmFormat{}, 4 * 16000, {}});
    ASSERT_TRUE(playback);
    // A lead-in of silence: the sink may start playing before its monitor
    // delivers, so the first few milliseconds can be missed by the recording.
    std::vector<int16_t> played(4000, 0);
    const std::vector<int16_t> sound = mediatest::signal_without_zeros(4000);
    played.insert(played.end(), sound.begin(), sound.end());
    const auto* bytes = reinterpret_cast<const uint8_t*>(played.data());
    EXPECT_EQ(playback->write(bytes, played.size() * 2), played.size() * 2);
    EXPECT_TRUE(playback->play());

    std::vector<int16_t> captured;
    EXPECT_TRUE(capture_until_found(*capture, sound, &captured))
        << "captured " << captured.size() << " samples";
}

// Live sound comes in blocks at its own pace and sometimes stops for a
// while. The stream waits for it instead of playing on, so the sound after
// a pause comes out of the sink whole and in order instead of being skipped.
TEST_F(PulseSoundTest, APauseInTheMiddleDoesNotSkipTheSoundAfterIt) {
    constexpr size_t kBlockSamples = 400;  // 50 ms
    constexpr int kBlocks = 21;
    constexpr int kBlocksBeforePause = 11;
    CaptureOptions monitor;
    monitor.device = PulseDaemon::kSinkMonitor;
    monitor.ring_blocks = 400;  // the whole run, read afterwards
    auto capture = backend_->open_capture(monitor);
    ASSERT_TRUE(capture);
    ASSERT_TRUE(capture->start());
    auto playback = backend_->open_playback({PcmFormat{}, 4 * 16000, {}});
    ASSERT_TRUE(playback);
    // The monitor of an idle sink takes a moment to deliver: sound played
    // before it does would not be recorded.
    std::vector<uint8_t> block(capture->block_bytes());
    int delivered = 0;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            delivered += capture->read_block(block.data(), 200) == ReadResult::kBlock;
            return delivered >= 5;
        },
        kDeadlineMs));

    const std::vector<int16_t> sound = mediatest::signal_without_zeros(kBlocks * kBlockSamples);
    const auto* bytes = reinterpret_cast<const uint8_t*>(sound.data());
    auto next = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) {
        EXPECT_EQ(playback->write(bytes + b * kBlockSamples * 2, kBlockSamples * 2),
                  kBlockSamples * 2);
        if (b == 0) {
            EXPECT_TRUE(playback->play());
        }
        // Real-time pace, with a silence of 1.2 s in the middle.
        next += std::chrono::milliseconds(b == kBlocksBeforePause - 1 ? 1200 : 50);
        std::this_thread::sleep_until(next);
    }

    // Everything recorded until the sink has been quiet for longer than the
    // pause after the last block: the sound is the recording without its
    // silence.
    const std::vector<int16_t> heard =
        mediatest::record_sound_until_quiet(*capture, 40, kDeadlineMs);
    // Every sample, once, in order (the signal has no zero of its own).
    ASSERT_EQ(heard.size(), sound.size()) << "samples lost or doubled";
    const auto differs = std::mismatch(heard.begin(), heard.end(), sound.begin());
    EXPECT_TRUE(differs.first == heard.end())
        << "sound out of place from sample " << (differs.first - heard.begin());
}

TEST_F(PulseSoundTest, PlaybackDropsWhatDoesNotFitItsRing) {
    auto playback = backend_->open_playback({PcmFormat{}, 3200, {}});
    ASSERT_TRUE(playback);
    const std::vector<uint8_t> data(8000, 1);
    const size_t taken = playback->write(data.data(), data.size());
    EXPECT_LE(taken, 3200u);
    EXPECT_EQ(playback->dropped_bytes(), data.size() - taken);
}

TEST_F(PulseSoundTest, ServerGoneFailsTheCapture) {
    auto capture = backend_->open_capture({});
    ASSERT_TRUE(capture);
    ASSERT_TRUE(capture->start());
    daemon_.kill_now();
    std::vector<uint8_t> block(960);
    ReadResult r = ReadResult::kTimeout;
    test_support::wait_until(
        [&] {
            r = capture->read_block(block.data(), 200);
            return r != ReadResult::kTimeout;
        },
        kDeadlineMs);
    EXPECT_EQ(r, ReadResult::kFailed);
    capture->stop();
    EXPECT_FALSE(capture->start()) << "no server to record from";
    EXPECT_FALSE(backend_->open_capture({}));
}

TEST(PulseSound, NoServerMeansNoStream) {
    PulseOptions options;
    options.server = "unix:/nonexistent/corvane-test/native";
    PulseSoundBackend backend(options);
    EXPECT_FALSE(backend.open_capture({}));
    EXPECT_FALSE(backend.open_playback({}));
}

}  // namespace
