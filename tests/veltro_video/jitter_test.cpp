// The adaptive jitter buffer on virtual time: the depth levels, the stall
// rule, the notice to the windows and the pacing by timestamps.
#include <gtest/gtest.h>

#include <QWidget>

#include "tests/support/wait.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace veltro {
namespace {

// Counts message 1027 as the pane sees it.
class NoticeCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == kJitterBufferingEvent) ++notices;
        return false;
    }
    int notices = 0;
};

class JitterTest : public ::testing::Test {
protected:
    // Room for three large frames: a few fill it up.
    static constexpr uint32_t kMaxFrameBytes = 100000;

    JitterTest() : ring(kMaxFrameBytes, 3, 30), thread(&ring, nullptr, 320, 240) {
        pane.resize(64, 48);
        pane.show();
        pane.installEventFilter(&counter);
        thread.AttachWindow(&pane);
        // Sleeping moves the virtual clock.
        thread.SetTiming(&clock, [this](uint32_t ms) { clock.advance(ms); });
    }
    void Push(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(veltro_test::push_filler(ring, 100, 1, next_ts));
            next_ts += 40;
        }
    }
    // Steps until the jitter state is `state` (at most `steps` steps).
    bool StepUntil(uint32_t state, int steps = 100) {
        for (int i = 0; i < steps && thread.GetJitter().state != state; ++i)
            thread.DecodeStep();
        return thread.GetJitter().state == state;
    }
    // Plays every queued frame, then steps into the underrun.
    void Drain() {
        for (int i = 0; i < 1000 && ring.GetCount() > 0; ++i) {
            thread.DecodeStep();
            clock.advance(10);
        }
        ASSERT_EQ(ring.GetCount(), 0u);
        thread.DecodeStep();
        ASSERT_EQ(thread.GetJitter().state, kJitterStartBuffering);
    }

    veltro_test::ManualPresent present;
    platform::ManualClock clock{1000};
    NoticeCounter counter;
    QWidget pane;
    runtime::CFrameRing ring;
    CVideoDecDDrawThread thread;
    uint32_t next_ts = 0;
};

TEST_F(JitterTest, DepthOneBuffersTwoThenFiveThenTen) {
    thread.SetJitterDepth(1);
    thread.DecodeStep();
    EXPECT_EQ(thread.GetJitter().state, kJitterBuffering);
    EXPECT_EQ(thread.GetJitter().depth, 2u);
    EXPECT_EQ(thread.GetJitter().target, 2u);
    ASSERT_TRUE(veltro_test::pump_until([&] { return counter.notices == 1; }));

    Push(1);
    thread.DecodeStep();
    EXPECT_EQ(thread.GetJitter().state, kJitterBuffering);
    Push(1);
    thread.DecodeStep();
    EXPECT_EQ(thread.GetJitter().state, kJitterReady);

    Drain();
    thread.DecodeStep();
    EXPECT_EQ(thread.GetJitter().depth, 5u);
    EXPECT_EQ(thread.GetJitter().target, 5u);
    Push(4);
    thread.DecodeStep();
    EXPECT_EQ(thread.GetJitter().state, kJitterBuffering);
    Push(1);
    ASSERT_TRUE(StepUntil(kJitterReady, 1));

    Drain();
    thread.DecodeStep();
    EXPECT_EQ(thread.GetJitter().depth, 10u);
    EXPECT_EQ(thread.GetJitter().target, 5u);
    ASSERT_TRUE(veltro_test::pump_until([&] { return counter.notices == 3; }));
}

TEST_F(JitterTest, StalledQueuePlaysAtTheLevelItWasAimingFor) {
    thread.SetJitterDepth(2);
    thread.DecodeStep();  // depth 5
    Push(5);
    ASSERT_TRUE(StepUntil(kJitterReady));
    Drain();
    thread.DecodeStep();  // after the underrun: depth 10, aiming for 5
    EXPECT_EQ(thread.GetJitter().depth, 10u);
    EXPECT_EQ(thread.GetJitter().target, 5u);
    Push(6);
    thread.DecodeStep();  // the queue grew: the stall clock starts now
    EXPECT_EQ(thread.GetJitter().state, kJitterBuffering);
    // Each buffering step sleeps 200 ms; the queue stays at 6.
    int steps = 0;
    while (thread.GetJitter().state == kJitterBuffering && steps < 100) {
        thread.DecodeStep();
        ++steps;
    }
    EXPECT_EQ(thread.GetJitter().state, kJitterReady);
    EXPECT_EQ(thread.GetJitter().depth, 5u);
    // Not before more than 2000 ms: ten sleeps of 200 ms make exactly 2000.
    EXPECT_EQ(steps, 11);
}

TEST_F(JitterTest, OverflowEndsBuffering) {
    thread.SetJitterDepth(100);
    thread.DecodeStep();
    // Three frames fill the ring: the producer's next slot overflows.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(veltro_test::push_filler(ring, 90000, 1, 40u * static_cast<uint32_t>(i)));
    EXPECT_EQ(ring.GetWriteSlot(), nullptr);
    ASSERT_TRUE(ring.Overflow());
    thread.DecodeStep();
    EXPECT_EQ(thread.GetJitter().state, kJitterReady);
    EXPECT_EQ(thread.GetJitter().target, 10u);
}

TEST_F(JitterTest, FramesPlayAtTheirTimestampsPace) {
    thread.SetJitterDepth(2);
    thread.DecodeStep();  // depth 5
    Push(5);
    ASSERT_TRUE(StepUntil(kJitterReady));
    thread.DecodeStep();  // anchors and plays the first frame
    EXPECT_EQ(ring.GetCount(), 4u);
    thread.DecodeStep();
    EXPECT_EQ(ring.GetCount(), 4u);  // the next one is due 40 ms later
    clock.advance(39);
    thread.DecodeStep();
    EXPECT_EQ(ring.GetCount(), 4u);
    clock.advance(1);
    thread.DecodeStep();
    EXPECT_EQ(ring.GetCount(), 3u);
    EXPECT_EQ(thread.GetStats().decoded, 2u);
}

// The thread on the system's clock, as it runs: buffering, it waits for the
// ring's signal of the frame that fills the buffer; playing, it waits on its
// command queue until the next frame is due instead of polling for it.
class JitterWaitTest : public ::testing::Test {
protected:
    JitterWaitTest() : ring(runtime::kLiveVideoRing), thread(&ring, nullptr, 320, 240) {}
    ~JitterWaitTest() override { thread.Terminate(0, true); }

    runtime::CFrameRing ring;
    CVideoDecDDrawThread thread;
};

TEST_F(JitterWaitTest, BufferingThreadWaitsForTheRingsSignal) {
    thread.SetJitterDepth(1);  // buffers two frames
    thread.Start();
    ASSERT_TRUE(test_support::wait_until([&] { return ring.Waiters() == 1; }))
        << "the buffering thread does not wait on the ring";
    ASSERT_TRUE(veltro_test::push_filler(ring, 100, 7, 0));
    // One frame short of the buffer's depth: no wake-up.
    EXPECT_EQ(ring.Signals(), 0u);
    EXPECT_EQ(thread.GetJitter().state, kJitterBuffering);
    ASSERT_TRUE(veltro_test::push_filler(ring, 100, 1, 40));
    EXPECT_TRUE(test_support::wait_until([&] { return thread.GetStats().decoded == 2; }));
}

TEST_F(JitterWaitTest, PlayingThreadSleepsUntilTheNextFrameIsDue) {
    constexpr uint32_t kGapMs = 500;
    thread.SetJitterDepth(1);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(veltro_test::push_filler(ring, 100, i == 0 ? 7 : 1, i * kGapMs));
    thread.Start();
    ASSERT_TRUE(test_support::wait_until([&] { return thread.GetStats().decoded >= 1; }));
    const uint64_t steps = thread.GetStats().steps;
    ASSERT_TRUE(test_support::wait_until([&] { return thread.GetStats().decoded >= 2; }));
    // Waits of up to 50 ms make about ten steps; a millisecond's poll
    // would make hundreds.
    EXPECT_LT(thread.GetStats().steps - steps, 50u);
}

}  // namespace
}  // namespace veltro
