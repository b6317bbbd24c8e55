// The decode-and-render thread without jitter: the key-frame gate, frames
// too large for the work buffer, pictures larger than the live maximum, and
// the run loop's commands.
#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/wait.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace veltro {
namespace {

class DecodeThreadTest : public ::testing::Test {
protected:
    DecodeThreadTest() : ring(runtime::kLiveVideoRing) {
        pane.resize(320, 240);
        pane.show();
    }
    veltro_test::ManualPresent present;
    QWidget pane;
    runtime::CFrameRing ring;
};

TEST_F(DecodeThreadTest, FramesBeforeTheFirstKeyFrameAreNotDecoded) {
    const auto units = veltro_test::clip_units(320, 240, 20, 10);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    // Joined mid-way: five P-frames, then a key frame and its P-frames.
    for (size_t i = 5; i < 20; ++i)
        ASSERT_TRUE(veltro_test::push_unit(ring, units[i], static_cast<uint32_t>(i * 40)));
    thread.DecodeStep();
    const auto stats = thread.GetStats();
    EXPECT_EQ(stats.gated, 5u);
    EXPECT_EQ(stats.decoded, 10u);
    EXPECT_EQ(stats.decode_errors, 0u);
    // One batch, one picture drawn: the last.
    EXPECT_EQ(stats.pictures, 1u);
    EXPECT_EQ(ring.GetCount(), 0u);
    EXPECT_EQ(thread.Targets().at(0)->GetCounters().drawn, 1u);
}

TEST_F(DecodeThreadTest, FrameOfTheWorkBufferSizeOrMoreIsSkipped) {
    runtime::CFrameRing big(2 * kWorkBufferBytes, 3, 30);
    CVideoDecDDrawThread thread(&big, &pane, kLiveMaxWidth, kLiveMaxHeight);
    ASSERT_TRUE(veltro_test::push_filler(big, kWorkBufferBytes, 7, 0));
    ASSERT_TRUE(veltro_test::push_filler(big, 1000, 1, 40));
    thread.DecodeStep();
    const auto stats = thread.GetStats();
    EXPECT_EQ(stats.skipped_large, 1u);
    // The skipped key frame did not open the gate.
    EXPECT_EQ(stats.gated, 1u);
    EXPECT_EQ(stats.decoded, 0u);
}

TEST_F(DecodeThreadTest, KeyFrameSkipOptionClosesTheGateAfterABareIdrFrame) {
    const auto units = veltro_test::clip_units(320, 240, 4, 4);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    thread.SetKeyFrameSkip(true);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    // A frame marked as starting with an IDR slice closes the gate after it.
    ASSERT_TRUE(veltro_test::push_filler(ring, 100, 5, 40));
    ASSERT_TRUE(veltro_test::push_unit(ring, units[1], 80));
    thread.DecodeStep();
    const auto stats = thread.GetStats();
    EXPECT_EQ(stats.decoded, 2u);
    EXPECT_EQ(stats.gated, 1u);
}

TEST_F(DecodeThreadTest, PictureLargerThanTheLiveMaximumIsShown) {
    const auto units = veltro_test::clip_units(2560, 1440, 2, 2);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetStats().pictures, 1u);
    auto target = thread.Targets().at(0);
    EXPECT_EQ(target->SourceWidth(), 2560u);
    EXPECT_EQ(target->SourceHeight(), 1440u);
}

TEST(DecoderLimit, StreamsBeyondTheReopenLimitStayRefused) {
    const auto units = veltro_test::clip_units(decoder::kMaxReopenWidth + 16, 480, 1, 1);
    decoder::CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(kLiveMaxWidth, kLiveMaxHeight));
    decoder::DecodedPicture picture{};
    decoder.Decode(units[0].data(), static_cast<uint32_t>(units[0].size()), &picture);
    EXPECT_EQ(picture.present, 0u);
    EXPECT_EQ(decoder.MaxWidth(), kLiveMaxWidth);
}

TEST_F(DecodeThreadTest, RunLoopDecodesPausesAndStops) {
    const auto units = veltro_test::clip_units(320, 240, 10, 10);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    thread.Start();
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    ASSERT_TRUE(veltro_test::pump_until([&] { return thread.GetStats().pictures == 1; }));
    thread.Pause();
    ASSERT_TRUE(
        veltro_test::pump_until([&] { return thread.GetState() == runtime::kStatePaused; }));
    ASSERT_TRUE(veltro_test::push_unit(ring, units[1], 40));
    thread.Continue();
    ASSERT_TRUE(veltro_test::pump_until([&] { return thread.GetStats().pictures == 2; }));
    uint32_t exit_code = 0;
    EXPECT_TRUE(thread.Stop(&exit_code, 50));
    EXPECT_EQ(exit_code, 0u);
}

}  // namespace
}  // namespace veltro

namespace veltro {
namespace {

// A producer that keeps up with the decoder must not keep a batch going for
// ever: each step ends with the backlog it found and shows its last picture.
TEST_F(DecodeThreadTest, BatchEndsWithTheBacklogFoundAtItsStart) {
    const auto units = veltro_test::clip_units(320, 240, 10, 10);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(veltro_test::push_unit(ring, units[i], static_cast<uint32_t>(i * 40)));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetStats().decoded, 3u);
    EXPECT_EQ(thread.GetStats().pictures, 1u);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[3], 120));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetStats().decoded, 4u);
    EXPECT_EQ(thread.GetStats().pictures, 2u);
}

// A running thread with nothing it can take waits instead of spinning: a
// front frame not complete yet (the file player completes its frames when
// they are due, with no signal), or a closed ring (every wait on it ends at
// once), without and with the jitter buffer. Over the look's window a
// spinning thread makes many thousands of steps; waits make a few dozen.
TEST(DecodeThreadIdle, ThreadWithNothingToTakeDoesNotSpin) {
    struct Case {
        const char* name;
        uint32_t jitter_depth;
        bool closes;  // else a front frame not complete yet
    };
    const Case cases[] = {
        {"incomplete frame", 0, false},
        {"closed ring", 0, true},
        {"closed ring, buffering", 1, true},
    };
    constexpr auto kLook = std::chrono::milliseconds(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::CFrameRing ring(runtime::kLiveVideoRing);
        CVideoDecDDrawThread thread(&ring, nullptr, kLiveMaxWidth, kLiveMaxHeight);
        thread.SetJitterDepth(c.jitter_depth);
        if (c.closes) {
            ring.Close();
        } else {
            ASSERT_TRUE(veltro_test::push_filler(ring, 100, 7, 0));
            ring.Front()->done = 0;
        }
        thread.Start();
        ASSERT_TRUE(test_support::wait_until([&] { return thread.GetStats().steps > 0; }));
        const uint64_t steps = thread.GetStats().steps;
        std::this_thread::sleep_for(kLook);  // the look's window, not a wait for readiness
        EXPECT_LT(thread.GetStats().steps - steps, 100u);
        if (!c.closes) {
            {
                std::lock_guard<std::mutex> lock(ring.Mutex());
                ring.Front()->done = 1;
            }
            EXPECT_TRUE(test_support::wait_until([&] { return thread.GetStats().decoded == 1; }));
        }
        thread.Terminate(0, true);
    }
}

}  // namespace
}  // namespace veltro
