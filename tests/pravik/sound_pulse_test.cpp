// The sound exports on a PulseAudio daemon of the test's own: a stream's
// sound comes back from the null sink's monitor (nothing while its blocks
// are held back; all of them, in order, when they are more than its buffer
// takes), and a capturer of the monitor hands over 960-byte blocks, bytes
// per second / 960 of them per second of sound, with the frequency of the
// tone that was played.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/base/clock.h"
#include "platform/media/sound/sound_pulse.h"
#include "pravik/pravik.h"
#include "tests/platform_media/media_tools.h"
#include "tests/platform_media/pulse_daemon.h"
#include "tests/platform_media/sink_recording.h"
#include "tests/support/wait.h"

namespace {

using mediatest::PulseDaemon;
using platform::sound::CaptureOptions;
using platform::sound::PulseOptions;
using platform::sound::PulseSoundBackend;
using platform::sound::ReadResult;

constexpr uint32_t kDeadlineMs = 15000;
// For all of a longer sound and the silence after it.
constexpr uint32_t kSoundDeadlineMs = 60000;
constexpr double kToneHz = 440.0;
constexpr uint32_t kRate = 8000;
constexpr int16_t kSilence = 8;  // the null sink plays zeros; a little slack

double rms(const int16_t* s, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    return n == 0 ? 0 : std::sqrt(sum / double(n));
}

// The largest normalised cross-correlation of `reference` against `signal`
// over every lag.
double best_correlation(const std::vector<int16_t>& reference, const std::vector<int16_t>& signal) {
    if (signal.size() < reference.size()) return 0;
    double ref_energy = 0;
    for (int16_t r : reference)
        ref_energy += double(r) * r;
    double best = 0;
    for (size_t lag = 0; lag + reference.size() <= signal.size(); ++lag) {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            dot += double(reference[i]) * signal[lag + i];
            energy += double(signal[lag + i]) * signal[lag + i];
        }
        if (energy > 0) best = std::max(best, dot / std::sqrt(ref_energy * energy));
    }
    return best;
}

class PravikPulseTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(daemon_.ok()) << daemon_.error();
        // The library opens the user's default server, as a program would.
        setenv("PULSE_SERVER", daemon_.server().c_str(), 1);
        PulseOptions options;
        options.server = daemon_.server();
        referee_ = std::make_unique<PulseSoundBackend>(options);
    }
    void TearDown() override {
        unsetenv("PULSE_SERVER");
        unsetenv("PULSE_SOURCE");
    }

    // Reads the sink's monitor until `samples` more samples have come.
    void record(platform::sound::CaptureStream& monitor, size_t samples,
                std::vector<int16_t>* recorded) {
        std::vector<uint8_t> block(monitor.block_bytes());
        const size_t target = recorded->size() + samples;
        const uint32_t start = platform::tick_ms();
        while (recorded->size() < target &&
               platform::tick_elapsed(start, platform::tick_ms()) < kDeadlineMs) {
            const ReadResult r = monitor.read_block(block.data(), 200);
            ASSERT_TRUE(r == ReadResult::kBlock || r == ReadResult::kTimeout);
            if (r != ReadResult::kBlock) continue;
            const auto* s = reinterpret_cast<const int16_t*>(block.data());
            recorded->insert(recorded->end(), s, s + block.size() / 2);
        }
        ASSERT_GE(recorded->size(), target) << "the monitor stopped delivering";
    }

    PulseDaemon daemon_;
    std::unique_ptr<PulseSoundBackend> referee_;
};

TEST_F(PravikPulseTest, StreamPlaysThroughTheSinkAfterItsHeldBlocks) {
    CaptureOptions monitor_options;
    monitor_options.device = PulseDaemon::kSinkMonitor;
    auto monitor = referee_->open_capture(monitor_options);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(monitor->start());

    CAudioStream* stream = ZKDS_AudioStreamCreate(kRate, 16, 1, nullptr, 25);
    ASSERT_NE(stream, nullptr);
    // 26 blocks of 40 ms of a sox tone.
    const std::vector<int16_t> tone = mediatest::sox_sine(kToneHz, 26 * 0.04, 0.5);
    ASSERT_EQ(tone.size(), 26u * 320u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(tone.data());
    for (int i = 0; i < 25; ++i)
        ZKDS_AudioStreamPlay(stream, bytes + i * 640, 640, 0);

    std::vector<int16_t> before;
    record(*monitor, kRate / 2, &before);
    const int16_t loudest_before =
        *std::max_element(before.begin(), before.end(),
                          [](int16_t a, int16_t b) { return std::abs(int(a)) < std::abs(int(b)); });
    EXPECT_LE(std::abs(int(loudest_before)), kSilence) << "nothing plays while blocks are held";

    ZKDS_AudioStreamPlay(stream, bytes + 25 * 640, 640, 0);
    std::vector<int16_t> after;
    record(*monitor, 2 * kRate, &after);
    // A stretch from the middle of the tone, so the sink's start-up cannot cut it.
    const std::vector<int16_t> reference(tone.begin() + 2000, tone.begin() + 4000);
    EXPECT_GT(best_correlation(reference, after), 0.99);
    // Once the 1.04 s of sound have played, the buffer is not played round
    // again: the sink gets silence.
    std::vector<int16_t> later;
    record(*monitor, kRate / 2, &later);
    const double loudness = rms(later.data(), later.size());
    EXPECT_LT(loudness, kSilence) << "after the sound ran out";
    ZKDS_AudioStreamDestroy(stream);
}

// 25 blocks of 2048 bytes to a stream that holds back 24, the last after a
// pause of 1.2 s: 3.2 s of sound come at once, more than the stream's
// one-second buffer and the two buffers of queue behind it. The sink plays
// every sample, once, in order.
TEST_F(PravikPulseTest, HeldBlocksBeyondTheBufferAllPlayInOrder) {
    CaptureOptions monitor_options;
    monitor_options.device = PulseDaemon::kSinkMonitor;
    monitor_options.ring_blocks = 1000;  // a minute: a slow reader loses nothing
    auto monitor = referee_->open_capture(monitor_options);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(monitor->start());

    CAudioStream* stream = ZKDS_AudioStreamCreate(kRate, 16, 1, nullptr, 24);
    ASSERT_NE(stream, nullptr);
    constexpr uint32_t kBlockBytes = 2048;
    const std::vector<int16_t> sound = mediatest::signal_without_zeros(25 * kBlockBytes / 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(sound.data());
    for (uint32_t i = 0; i < 24; ++i)
        ZKDS_AudioStreamPlay(stream, bytes + i * kBlockBytes, kBlockBytes, 0);
    // The pause: 1.2 s of the sink's silence.
    std::vector<int16_t> pause;
    record(*monitor, kRate * 12 / 10, &pause);
    ZKDS_AudioStreamPlay(stream, bytes + 24 * kBlockBytes, kBlockBytes, 0);

    // Done when the sink has been quiet for 2.4 s after the sound.
    const std::vector<int16_t> heard =
        mediatest::record_sound_until_quiet(*monitor, 40, kSoundDeadlineMs);
    ZKDS_AudioStreamDestroy(stream);
    ASSERT_EQ(heard.size(), sound.size()) << "samples lost or doubled";
    const auto differs = std::mismatch(heard.begin(), heard.end(), sound.begin());
    EXPECT_TRUE(differs.first == heard.end())
        << "sound out of place from sample " << (differs.first - heard.begin());
}

struct CaptureLog {
    std::mutex mutex;
    std::vector<uint32_t> lengths;
    std::vector<int16_t> samples;
};

void on_block(const uint8_t* block, uint32_t length, void* user) {
    auto* log = static_cast<CaptureLog*>(user);
    std::lock_guard lock(log->mutex);
    log->lengths.push_back(length);
    const auto* s = reinterpret_cast<const int16_t*>(block);
    log->samples.insert(log->samples.end(), s, s + length / 2);
}

TEST_F(PravikPulseTest, CapturerHandsOverBlocksOfTheMonitor) {
    setenv("PULSE_SOURCE", PulseDaemon::kSinkMonitor, 1);
    CaptureLog log;
    CAudioCapturer* capturer = ZKDS_AudioCapturerCreate(kRate, 16, 1, on_block, &log);
    ASSERT_NE(capturer, nullptr);
    ASSERT_EQ(ZKDS_AudioCapturerStart(capturer), 1);
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            std::lock_guard lock(log.mutex);
            return !log.lengths.empty();
        },
        kDeadlineMs))
        << "the monitor of a running sink delivers silence";

    // Two seconds of tone, then the monitor's silence again.
    auto playback = referee_->open_playback({{kRate, 16, 1}, 4 * 16000, {}});
    ASSERT_TRUE(playback);
    const std::vector<int16_t> tone = mediatest::sox_sine(kToneHz, 2.0, 0.5);
    ASSERT_EQ(playback->write(reinterpret_cast<const uint8_t*>(tone.data()), tone.size() * 2),
              tone.size() * 2);
    ASSERT_TRUE(playback->play());

    // Blocks of 480 samples; a block is loud when the tone fills a part of it.
    auto loud = [](const int16_t* block) { return rms(block, 480) > 500; };
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            std::lock_guard lock(log.mutex);
            const size_t blocks = log.samples.size() / 480;
            size_t first_loud = blocks;
            for (size_t b = 0; b < blocks; ++b) {
                if (loud(&log.samples[b * 480])) {
                    first_loud = b;
                    break;
                }
            }
            // Done when three quiet blocks follow the tone.
            return first_loud + 40 < blocks && !loud(&log.samples[(blocks - 1) * 480]) &&
                   !loud(&log.samples[(blocks - 2) * 480]) &&
                   !loud(&log.samples[(blocks - 3) * 480]);
        },
        kDeadlineMs));
    ZKDS_AudioCapturerStop(capturer);

    std::lock_guard lock(log.mutex);
    for (uint32_t length : log.lengths)
        ASSERT_EQ(length, 960u);
    size_t loud_blocks = 0;
    size_t first = 0, last = 0;
    for (size_t b = 0; b < log.lengths.size(); ++b) {
        if (!loud(&log.samples[b * 480])) continue;
        if (loud_blocks++ == 0) first = b;
        last = b;
    }
    // 2 s of sound at 16000 bytes a second are 33.3 blocks of 960 bytes: the
    // callback ran 16000 / 960 times per second of sound.
    EXPECT_GE(loud_blocks, 33u);
    EXPECT_LE(loud_blocks, 35u);
    EXPECT_EQ(last - first + 1, loud_blocks) << "no block lost in the middle";

    // The tone's frequency from its zero crossings, over whole loud blocks.
    size_t crossings = 0;
    const size_t from = (first + 1) * 480, to = last * 480;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (log.samples[i - 1] < 0) != (log.samples[i] < 0);
    const double seconds = double(to - from) / kRate;
    EXPECT_NEAR(crossings / 2.0 / seconds, kToneHz, 5.0);
    EXPECT_EQ(ZKDS_AudioCapturerDestroy(capturer), 1);
}

TEST(PravikPulse, NoServerNoStreamNoCapturer) {
    setenv("PULSE_SERVER", "unix:/nonexistent/pravik-test/native", 1);
    EXPECT_EQ(ZKDS_AudioStreamCreate(0, 0, 0, nullptr, 0), nullptr);
    EXPECT_EQ(ZKDS_AudioCapturerCreate(8000, 16, 1, nullptr, nullptr), nullptr);
    unsetenv("PULSE_SERVER");
}

}  // namespace
