// The AV-synchronised player on a manual clock: pacing, pause, locate,
// progress and the end of the file.
#include "common/recfile/av_sync_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"
#include "tests/zandor_media/media_test_support.h"

namespace recfile {
namespace {

using namespace ::runtime;

using media_test::Bytes;
using test_support::TempDir;
using test_support::wait_until;

// Runs the AV-synchronised player on a manual clock and checks which frames come out, at what
// time, and what progress is reported. TestPlayer overrides the player's callbacks to record
// frames and reports under a mutex, and counts the steps. Most tests move the clock and call
// PlayStep themselves, so the outcome of each step is exact. The later ones start the player's
// thread and wait for a condition before they move the clock or compare results, because frames
// then arrive from that thread.
struct Delivered {
    int kind;
    uint32_t ts;
    bool locating;
};

struct Progress {
    uint32_t per_mille, position;
};

class TestPlayer : public CFileAVSyncReader {
public:
    explicit TestPlayer(platform::Clock& clock) : CFileAVSyncReader(clock) {}
    // Ends the thread while this class is still whole. By the time the base destructor runs, the
    // overrides and the recorded lists are gone, and a running thread would still need them.
    ~TestPlayer() override { Terminate(0, true); }

    // Returning false for a kept timestamp tells the player to leave that frame in its ring; true
    // lets it go.
    bool OnFrame(int kind, runtime::FrameDesc* frame, bool locating) override {
        std::lock_guard lock(mutex_);
        delivered_.push_back({kind, frame->timestamp, locating});
        return keep_.count(frame->timestamp) == 0;
    }
    void OnProgress(uint32_t per_mille, uint32_t position) override {
        std::lock_guard lock(mutex_);
        progress_.push_back({per_mille, position});
    }
    // Counts each step before running it, so a test can tell whether the player's thread is going
    // round.
    int PlayStep() override {
        ++steps;
        return CFileAVSyncReader::PlayStep();
    }

    // Hands out a copy made under the lock, so a test can walk through it while the thread adds
    // more frames.
    std::vector<Delivered> Frames() {
        std::lock_guard lock(mutex_);
        return delivered_;
    }
    // Kind 1 is video and 2 is audio; 0 selects both.
    std::vector<uint32_t> Stamps(int kind = 0) {
        std::vector<uint32_t> out;
        for (const auto& d : Frames())
            if (kind == 0 || d.kind == kind) out.push_back(d.ts);
        return out;
    }
    std::vector<Progress> ProgressReports() {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    // Takes no lock, although OnFrame reads the same set, so call it only while no player thread
    // is running.
    void Keep(uint32_t ts) { keep_.insert(ts); }
    std::atomic<int> steps{0};

private:
    std::mutex mutex_;
    std::vector<Delivered> delivered_;
    std::vector<Progress> progress_;
    std::set<uint32_t> keep_;
};

class AVSyncReaderTest : public ::testing::Test {
protected:
    // `count` video frames `spacing` ms apart, a key frame every `key_every`,
    // plus optional audio 10 ms after each video frame.
    std::string WriteVideo(uint32_t count, uint32_t spacing, uint32_t key_every, bool audio = false,
                           uint32_t oversized_index = 0xFFFFFFFF) {
        const std::string path = dir / "play.v264";
        const FileWriterOps* w = ZKF_GetDefaultWriter();
        void* h = nullptr;
        EXPECT_EQ(w->create(path.c_str(), 1, &h), 1);
        std::vector<uint8_t> frame(100, 0x33);
        std::vector<uint8_t> big(300000, 0x44);
        for (uint32_t i = 0; i < count; ++i) {
            // The default index is far above any frame count used here, so no frame is oversized
            // unless a test asks for it.
            const auto& data = i == oversized_index ? big : frame;
            EXPECT_EQ(w->write_frame(1, i * spacing, data.data(), uint32_t(data.size()),
                                     i % key_every == 0 ? 1 : 0, h),
                      1);
            if (audio) w->write_frame(2, i * spacing + 10, frame.data(), 32, 1, h);
        }
        // The file has to be closed before the path is returned, so that the player opens a
        // finished recording.
        EXPECT_EQ(w->close(h), 1);
        return path;
    }

    // Starts at 1000 and not 0, so a player that compared timestamps with the clock itself, and
    // not with the time elapsed, would release frames too early.
    platform::ManualClock clock{1000};
    TempDir dir;
};

class PacingTest : public AVSyncReaderTest, public ::testing::WithParamInterface<int> {};

TEST_P(PacingTest, FramesComeAtTheirTimeScaledBySpeed) {
    const int speed = GetParam();
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(WriteVideo(20, 40, 10).c_str(), nullptr, nullptr, true), 0);
    EXPECT_EQ(player.SetXRate(speed), speed);
    // The speed is a power of two: exponent 2 shortens the 40 ms gap to 40 >> 2 = 10 ms, and -2
    // stretches it to 40 << 2 = 160 ms. 40 divides evenly for every speed listed, up to 40 >> 3 =
    // 5, so the check to the millisecond below is exact.
    const uint32_t interval = speed >= 0 ? 40u >> speed : 40u << -speed;
    ASSERT_EQ(player.PlayStep(), 1);
    EXPECT_EQ(player.Stamps(), std::vector<uint32_t>{0});
    for (uint32_t n = 1; n <= 5; ++n) {
        // One millisecond before frame n is due only the n earlier frames may be out. At normal
        // speed frame 1 must be absent at 39 ms and present at 40 ms.
        clock.advance(interval - 1);
        player.PlayStep();
        EXPECT_EQ(player.Stamps().size(), n) << "frame " << n << " came early";
        clock.advance(1);
        player.PlayStep();
        ASSERT_EQ(player.Stamps().size(), n + 1) << "frame " << n << " is late";
        EXPECT_EQ(player.Stamps().back(), n * 40);
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, PacingTest, ::testing::Values(-2, -1, 0, 1, 2, 3),
                         [](const auto& info) {
                             // A minus sign is not allowed in a test name, so -2 becomes Minus2.
                             return info.param < 0 ? "Minus" + std::to_string(-info.param)
                                                   : "Plus" + std::to_string(info.param);
                         });

TEST_F(AVSyncReaderTest, SpeedExponentIsClamped) {
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(WriteVideo(20, 40, 10).c_str(), nullptr, nullptr, true), 0);
    EXPECT_EQ(player.SetXRate(100), kMaxSpeedExponent);
    player.PlayStep();
    clock.advance(3);  // 3 << 4 >= 40
    player.PlayStep();
    EXPECT_EQ(player.Stamps().size(), 2u);
    EXPECT_EQ(player.SetXRate(-100), kMinSpeedExponent);
    clock.advance(0xF0000000u);  // a huge step shifts without overflow
    player.PlayStep();
    EXPECT_EQ(player.Stamps().size(), 3u);
}

TEST_F(AVSyncReaderTest, VideoAndAudioKeepTheirOwnClocks) {
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(WriteVideo(10, 40, 10, true).c_str(), nullptr, nullptr, true), 0);
    player.PlayStep();
    EXPECT_EQ(player.Stamps(1), std::vector<uint32_t>{0});
    EXPECT_TRUE(player.Stamps(2).empty());
    clock.advance(10);
    player.PlayStep();
    EXPECT_EQ(player.Stamps(2), std::vector<uint32_t>{10});
    // Now 40 ms in: the video frame stamped 40 is due, while the next audio frame, stamped 50, is
    // not.
    clock.advance(30);
    player.PlayStep();
    EXPECT_EQ(player.Stamps(1), (std::vector<uint32_t>{0, 40}));
    EXPECT_EQ(player.Stamps(2), (std::vector<uint32_t>{10}));
}

TEST_F(AVSyncReaderTest, KeptFrameStaysInTheRingAndPlaybackGoesOn) {
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(WriteVideo(10, 40, 10).c_str(), nullptr, nullptr, true), 0);
    ASSERT_EQ(player.SetXRate(1), 1);
    player.Keep(40);
    player.PlayStep();
    // At exponent 1 each 20 ms of clock covers 40 ms of the file, so the three rounds bring frames
    // 40, 80 and 120.
    for (int i = 0; i < 3; ++i) {
        clock.advance(20);
        player.PlayStep();
    }
    EXPECT_EQ(player.Stamps(), (std::vector<uint32_t>{0, 40, 80, 120}));
    // Frame 40 was refused by OnFrame, so it is still at the front of the ring although later
    // frames were delivered past it.
    ASSERT_NE(player.VideoRing()->Front(), nullptr);
    EXPECT_EQ(player.VideoRing()->Front()->timestamp, 40u);
}

TEST_F(AVSyncReaderTest, ProgressPerMilleAndEndOfFile) {
    TestPlayer player(clock);
    // 10 s of video: 251 frames 40 ms apart.
    ASSERT_EQ(player.Open(WriteVideo(251, 40, 25).c_str(), nullptr, nullptr, true), 0);
    // 251 frames have 250 gaps of 40 ms between the first and the last timestamp.
    EXPECT_EQ(player.GetFileDuration(), 10000u);
    player.PlayStep();
    // Halfway through the file: 5000 * 1000 / 10000 = 500 per mille.
    clock.advance(5000);
    ASSERT_EQ(player.PlayStep(), 1);
    EXPECT_EQ(player.GetProgress(), 500u);
    ASSERT_FALSE(player.ProgressReports().empty());
    EXPECT_EQ(player.ProgressReports().back().per_mille, 500u);
    EXPECT_EQ(player.ProgressReports().back().position, 5000u);
    clock.advance(5000);
    // This step delivers the rest and returns 0 for the end. It makes two reports, 999 for the
    // last position and then 1000, so 1000 is seen only once the file has played out.
    EXPECT_EQ(player.PlayStep(), 0);
    EXPECT_EQ(player.Stamps().size(), 251u);
    const auto reports = player.ProgressReports();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[reports.size() - 2].per_mille, 999u);  // capped while playing
    EXPECT_EQ(reports.back().per_mille, 1000u);
    EXPECT_EQ(reports.back().position, 10000u);
    EXPECT_EQ(player.PlayStep(), 0);
    EXPECT_EQ(player.ProgressReports().size(), reports.size());  // the end is reported once
}

TEST_F(AVSyncReaderTest, ProgressOfLongFilesIsComputedIn64Bits) {
    const std::string path = dir / "long.v264";
    const FileWriterOps* w = ZKF_GetDefaultWriter();
    void* h = nullptr;
    ASSERT_EQ(w->create(path.c_str(), 1, &h), 1);
    const uint8_t byte = 0;
    w->write_frame(1, 0, &byte, 1, 1, h);
    // The product at this frame, 2500000 * 1000 = 2.5e9, still fits in an unsigned 32-bit value.
    // Only the last frame's product would wrap, so that frame is the one that tests the width.
    w->write_frame(1, 2500000, &byte, 1, 1, h);
    w->write_frame(1, 5000000, &byte, 1, 1, h);  // 83 minutes in
    ASSERT_EQ(w->close(h), 1);
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(path.c_str(), nullptr, nullptr, true), 0);
    EXPECT_EQ(player.GetFileDuration(), 5000000u);
    player.PlayStep();
    clock.advance(2500000);
    player.PlayStep();
    clock.advance(2500000);
    player.PlayStep();
    EXPECT_EQ(player.GetProgress(), 1000u);  // 5e9 does not fit in 32 bits
    const auto reports = player.ProgressReports();
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[reports.size() - 3].per_mille, 500u);
    EXPECT_EQ(reports[reports.size() - 2].per_mille, 999u);
    EXPECT_EQ(reports.back().per_mille, 1000u);
}

TEST_F(AVSyncReaderTest, OversizedFrameIsDroppedUntilTheNextKeyFrame) {
    TestPlayer player(clock);
    // Frame 1 (300000 bytes) is larger than the player's video ring takes.
    ASSERT_EQ(player.Open(WriteVideo(8, 40, 4, false, 1).c_str(), nullptr, nullptr, true), 0);
    player.PlayStep();
    clock.advance(1000);
    // The clock is already past the last frame at 280 ms; the loop goes on until the player
    // reports the end, however many steps that takes.
    while (player.PlayStep() != 0)
        clock.advance(40);
    // Key frames are 0 and 4. Dropping frame 1 also drops frames 2 and 3 (80 and 120 ms), which
    // cannot be decoded without it, and delivery resumes with frame 4 at 160 ms.
    EXPECT_EQ(player.Stamps(), (std::vector<uint32_t>{0, 160, 200, 240, 280}));
}

TEST_F(AVSyncReaderTest, AudioOnlyFilePlaysFromItsFirstAudioFrame) {
    const std::string path = dir / "audio.v264";
    Bytes b = media_test::V264Header();
    b.Fill(0, 64);
    // Audio records stamped 500 to 580 ms, 20 ms apart, with no video among them.
    for (uint32_t i = 0; i < 5; ++i)
        media_test::V264Record(b, 2, 500 + i * 20, 1, {1, 2, 3, 4});
    test_support::write_file(path, b.Data());
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(path.c_str(), nullptr, nullptr, true), 0);
    // With no video the first audio frame sets the start of the file, so it plays at once and not
    // after 500 ms of waiting.
    EXPECT_EQ(player.FirstTimestamp(), 500u);
    player.PlayStep();
    EXPECT_EQ(player.Stamps(2), std::vector<uint32_t>{500});
    clock.advance(20);
    player.PlayStep();
    EXPECT_EQ(player.Stamps(2), (std::vector<uint32_t>{500, 520}));
}

TEST_F(AVSyncReaderTest, PlayOneFrameStepsWithoutTheClock) {
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(WriteVideo(10, 40, 10).c_str(), nullptr, nullptr, true), 0);
    player.PlayStep();
    // Delivers frame 40 although the clock has not moved, and returns the frame now at the front
    // of the ring, 80, which the next call delivers.
    const runtime::FrameDesc* front = player.PlayOneFrame();
    EXPECT_EQ(player.Stamps(), (std::vector<uint32_t>{0, 40}));
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->timestamp, 80u);
    player.PlayOneFrame();
    EXPECT_EQ(player.Stamps(), (std::vector<uint32_t>{0, 40, 80}));
}

TEST_F(AVSyncReaderTest, OpenFailures) {
    TestPlayer player(clock);
    // Without a given reader a missing file counts as an unknown format; with the reader named, as
    // in the next check, the failed open itself is reported.
    EXPECT_EQ(player.Open((dir / "missing.v264").c_str(), nullptr, nullptr, true),
              ZKF_ERR_BAD_FORMAT);
    EXPECT_EQ(player.Open((dir / "missing.v264").c_str(), ZKF_GetDefaultReader(), nullptr, true),
              ZKF_ERR_CANNOT_OPEN);
    FileInfo info;
    EXPECT_FALSE(player.GetFileInfo(&info));
    EXPECT_EQ(player.PlayStep(), 0);  // nothing to play: played out
    EXPECT_EQ(player.ProgressReports().back().per_mille, 1000u);
}

// The thread: start, pause, continue, locate and the end, on the manual clock.
TEST_F(AVSyncReaderTest, PauseHoldsFramesAndContinueResumesWithoutAJump) {
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(WriteVideo(50, 40, 10).c_str(), nullptr, nullptr, true), 0);
    player.Start();
    // Pausing only once the first frame is out fixes the starting point, so the count of 1 further
    // down is exact.
    ASSERT_TRUE(wait_until([&] { return player.Stamps().size() == 1; }));
    player.Pause();
    ASSERT_TRUE(player.WaitForState(kStatePaused, 50));
    clock.advance(10000);
    // While paused no step runs, so nothing can come.
    const int steps = player.steps;
    player.Continue();
    // Three more steps show that the thread has gone round since Continue, so the 10000 ms that
    // passed during the pause have had their chance to release frames wrongly.
    ASSERT_TRUE(wait_until([&] { return player.steps >= steps + 3; }));
    EXPECT_EQ(player.Stamps().size(), 1u);  // the clock starts again where it was
    clock.advance(40);
    ASSERT_TRUE(wait_until([&] { return player.Stamps().size() == 2; }));
    EXPECT_EQ(player.Stamps().back(), 40u);
    uint32_t exit_code;
    EXPECT_TRUE(player.Stop(&exit_code, -1));
    EXPECT_EQ(player.VideoRing(), nullptr);  // closed by the stop
}

TEST_F(AVSyncReaderTest, LocateStartsFromTheKeyFrameBeforeTheTarget) {
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(WriteVideo(50, 40, 10, true).c_str(), nullptr, nullptr, true), 0);
    player.Start();
    ASSERT_TRUE(wait_until([&] { return !player.Stamps().empty(); }));
    player.Pause();
    ASSERT_TRUE(player.WaitForState(kStatePaused, 50));
    // Key frames are 10 * 40 = 400 ms apart, so a target of 600 has to be reached from the key
    // frame at 400.
    player.LocateTimestamp(600, false);
    // Locating delivers frames up to the first one past the target, here 640. Seeing it means the
    // located frames are complete and can be compared.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& d : player.Frames())
            if (d.locating && d.ts > 600) return true;
        return false;
    }));
    std::vector<uint32_t> located;
    for (const auto& d : player.Frames()) {
        if (!d.locating) continue;
        EXPECT_EQ(d.kind, 1);  // audio read while locating is dropped
        located.push_back(d.ts);
    }
    EXPECT_EQ(located, (std::vector<uint32_t>{400, 440, 480, 520, 560, 600, 640}));
    EXPECT_EQ(player.VideoClock(), 640u);
    // Continuing plays on from there.
    const size_t before = player.Frames().size();
    player.Continue();
    // Continuing restarts the clock at "now": move it only after that.
    ASSERT_TRUE(wait_until([&] { return player.GetState() == kStatePlaying; }));
    clock.advance(40);
    ASSERT_TRUE(wait_until([&] { return player.Frames().size() > before; }));
    EXPECT_FALSE(player.Frames()[before].locating);
    EXPECT_EQ(player.Stamps(1).back(), 680u);
}

TEST_F(AVSyncReaderTest, LocateByWallClockTime) {
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(WriteVideo(100, 40, 25).c_str(), nullptr, nullptr, true), 0);
    FileInfo info;
    ASSERT_TRUE(player.GetFileInfo(&info));
    player.Start();
    player.Pause();
    ASSERT_TRUE(player.WaitForState(kStatePaused, 50));
    // Wall-clock targets count in seconds, unlike the millisecond timestamps used when the flag is
    // false.
    player.LocateTimestamp(info.start_time + 2, true);  // 2000 ms into the file
    ASSERT_TRUE(wait_until([&] { return player.VideoClock() > 2000; }));
    // There is a frame at exactly 2000, and locating stops at the first one past the target, so
    // the clock ends at 2040.
    EXPECT_EQ(player.VideoClock(), 2040u);
}

TEST_F(AVSyncReaderTest, StopsByItselfAtTheEnd) {
    TestPlayer player(clock);
    ASSERT_EQ(player.Open(WriteVideo(26, 40, 5).c_str(), nullptr, nullptr, true), 0);
    player.Start();
    // The clock may move only once playback has begun, or the jump could come before the player
    // takes its starting time.
    ASSERT_TRUE(wait_until([&] { return player.Stamps().size() == 1; }));
    // The last frame is at 25 * 40 = 1000 ms, so this jump makes all the remaining frames due, and
    // the thread has to end without a call to Stop.
    clock.advance(2000);
    ASSERT_TRUE(wait_until([&] { return !player.IsRunning(); }));
    EXPECT_EQ(player.Stamps().size(), 26u);
    EXPECT_EQ(player.ProgressReports().back().per_mille, 1000u);
    // The final position is the end of the file and not the 2000 ms the clock has moved.
    EXPECT_EQ(player.ProgressReports().back().position, 1000u);
    EXPECT_EQ(player.ExitCode(), 0u);
}

}  // namespace
}  // namespace recfile
