// Live sound end to end: a 1 kHz A-law stream in headed 324-byte frames
// through CDSoundPlayer into a PulseAudio daemon of the test's own, whose
// null sink's monitor parec records (the sink never rewinds, so the monitor
// records every sample). What comes back is the frames' payloads
// decoded, in order, without their headers, the first three frames
// included; while the pre-buffer holds them the stream stays corked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/sound/sound_pulse.h"
#include "platform/media/voice/g711.h"
#include "tests/platform_aac/tone.h"
#include "tests/platform_media/pulse_daemon.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/wait.h"
#include "veltro/media/audio/dsound_player.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using mediatest::PulseDaemon;

// The player's default format, parec's --rate and this value must agree; any resampling between
// them would break the sample-for-sample search.
constexpr uint32_t kRate = 8000;
constexpr uint32_t kDeadlineMs = 15000;
constexpr size_t kPayloadBytes = 320;

// parec on the sink's monitor, writing raw 16-bit mono samples into a file
// until the test ends it.
class ParecRecorder {
public:
    // Starts parec with its output going to the given file. A failed start is not reported here
    // but leaves pid_ at -1, which started() shows.
    ParecRecorder(const PulseDaemon& daemon, const std::string& path) : path_(path) {
        std::vector<std::string> args = {"parec",
                                         "--raw",
                                         "--format=s16le",
                                         "--rate=8000",
                                         "--channels=1",
                                         "--latency-msec=20",
                                         std::string("--device=") + PulseDaemon::kSinkMonitor};
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            // An inherited PULSE_SERVER is left out, so that the entry added below is the only one
            // and parec cannot reach the user's own daemon. 13 is the length of the name with its
            // equals sign.
            if (std::strncmp(*e, "PULSE_SERVER=", 13) != 0) env.emplace_back(*e);
        }
        env.push_back("PULSE_SERVER=" + daemon.server());
        // These arrays hold pointers into the strings of args and env, so they are filled only
        // once both vectors are complete: a later push_back could move the strings. Both vectors
        // must also outlive the spawn call.
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string log = test_support::program_log("parec");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // O_TRUNC empties any earlier recording, so samples() sees only what this process wrote.
        posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        // posix_spawnp returns an error number rather than -1, and pid_ may hold anything after a
        // failure, hence the reset.
        if (posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    ~ParecRecorder() {
        // The guard matters because kill with 0 or -1 would signal the whole process group or
        // every process it may reach. After SIGTERM, waitpid blocks until parec has ended, so no
        // zombie is left.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // Says only that the process was spawned; whether parec has connected to the daemon must be
    // waited for separately.
    bool started() const { return pid_ > 0; }

    // Reads the whole file anew on each call and may be used while parec is still writing. An odd
    // last byte, half of a sample, is dropped by the division.
    std::vector<int16_t> samples() const {
        const std::vector<uint8_t> bytes = test_support::read_file(path_);
        std::vector<int16_t> out(bytes.size() / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return out;
    }

private:
    std::string path_;
    pid_t pid_ = -1;
};

// Whether the daemon's one playback stream is corked (true), playing
// (false), or missing (nothing).
std::optional<bool> stream_corked(const PulseDaemon& daemon) {
    // A failed pactl run gives nothing, just like a missing stream. The whole output is searched
    // and "yes" wins, so the answer is meaningful only while there is a single playback stream.
    const test_support::ProgramResult r = test_support::run_program(
        {"pactl", "list", "sink-inputs"}, {"PULSE_SERVER=" + daemon.server()});
    if (r.status != 0) return std::nullopt;
    if (r.output.find("Corked: yes") != std::string::npos) return true;
    if (r.output.find("Corked: no") != std::string::npos) return false;
    return std::nullopt;
}

std::vector<uint8_t> headed_frame(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame(4 + payload.size());
    frame[1] = 0x01;
    // Only the low byte of the word count is written, which is enough up to 510 payload bytes; the
    // 320 used here give 160.
    frame[2] = static_cast<uint8_t>(payload.size() / 2);
    std::copy(payload.begin(), payload.end(), frame.begin() + 4);
    return frame;
}

class SoundSinkTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so backend_ is never used
        // while null.
        ASSERT_TRUE(daemon_.ok()) << daemon_.error();
        platform::sound::PulseOptions options;
        options.server = daemon_.server();
        backend_ = std::make_unique<platform::sound::PulseSoundBackend>(options);
    }

    // Members are destroyed in reverse order, so the backend goes before the daemon it is
    // connected to. The player and the recorder are locals of the test and end before both.
    PulseDaemon daemon_;
    std::unique_ptr<platform::sound::PulseSoundBackend> backend_;
    test_support::TempDir dir_;
};

TEST_F(SoundSinkTest, ToneComesBackWithoutHeadersFirstFramesIncluded) {
    ParecRecorder recorder(daemon_, (dir_ / "monitor.raw").string());
    ASSERT_TRUE(recorder.started());
    // Recording must be running before the first frame is pushed, or the start of the tone would
    // be missing and the search below could not succeed.
    ASSERT_TRUE(
        test_support::wait_until([&] { return daemon_.record_streams() == 1; }, kDeadlineMs))
        << "parec did not connect";

    // 50 frames (2 s) of a 1 kHz tone, A-law, each with the voice header.
    constexpr size_t kFrames = 50;
    const std::vector<int16_t> tone =
        tonetest::sine(1000.0, 10000.0, kRate, kFrames * kPayloadBytes);
    std::vector<uint8_t> codes(tone.size());
    platform::voice::alaw_encode(tone.data(), tone.size(), codes.data());
    // The comparison is with the decoded A-law codes and not with the tone itself, because A-law
    // is lossy and the search needs every sample to be equal.
    std::vector<int16_t> expected(codes.size());
    platform::voice::alaw_decode(codes.data(), codes.size(), expected.data());

    veltro::CDSoundPlayer player(veltro::kSoundPrebufferFrames, 2, *backend_);
    ASSERT_TRUE(player.Open(0, 0, 0));
    auto frame = [&](size_t n) {
        return headed_frame({codes.begin() + static_cast<long>(n * kPayloadBytes),
                             codes.begin() + static_cast<long>((n + 1) * kPayloadBytes)});
    };
    for (size_t n = 0; n < 3; ++n) {
        const std::vector<uint8_t> f = frame(n);
        ASSERT_EQ(f.size(), 324u);
        player.PushPcm(f.data(), 324, 0);
    }
    // Checked before the fourth frame is pushed, since that one releases the pre-buffer and starts
    // the stream.
    EXPECT_EQ(stream_corked(daemon_), std::optional<bool>(true))
        << "the pre-buffer holds the first three frames";
    // The remaining 47 frames go in without any pacing. All 50 make 32000 bytes of PCM, half of
    // the 64000-byte ring of the default format, so none should be dropped.
    for (size_t n = 3; n < kFrames; ++n) {
        const std::vector<uint8_t> f = frame(n);
        player.PushPcm(f.data(), 324, 0);
    }
    EXPECT_TRUE(test_support::wait_until(
        [&] { return stream_corked(daemon_) == std::optional<bool>(false); }, kDeadlineMs));

    std::vector<int16_t> recorded;
    const bool found = test_support::wait_until(
        [&] {
            recorded = recorder.samples();
            // All 16000 samples must be found in one unbroken run, so a lost frame, a gap or
            // header bytes played as sound would make this fail. Silence recorded before or after
            // the tone does no harm.
            return std::search(recorded.begin(), recorded.end(), expected.begin(),
                               expected.end()) != recorded.end();
        },
        kDeadlineMs);
    EXPECT_TRUE(found) << "recorded " << recorded.size() << " samples";
    EXPECT_EQ(player.dropped_bytes(), 0u);
    // The search is repeated because the wait returns only yes or no; recorded still holds the
    // samples of its last read.
    const auto at = std::search(recorded.begin(), recorded.end(), expected.begin(), expected.end());
    if (at != recorded.end()) {
        const std::vector<int16_t> heard(at, at + static_cast<long>(expected.size()));
        EXPECT_EQ(tonetest::dominant_frequency_hz(heard, kRate), 1000.0);
        EXPECT_GT(tonetest::tone_share(heard, kRate, 1000.0), 0.95);
    }
}

}  // namespace
