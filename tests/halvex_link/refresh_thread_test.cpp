// The refresh schedule on a manual clock: a pass at once, then one per
// interval as the last pass asked for, and a stop that joins.
#include "halvex/link/refresh_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using halvex::link::RefreshThread;

bool wait_for_passes(const RefreshThread& t, uint64_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (t.passes() >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Several steps of the thread go by on real time while the clock stands.
void let_steps_pass() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

TEST(RefreshThread, RunsAtOnceThenEveryIntervalOfTheClock) {
    platform::ManualClock clock(1000);
    std::atomic<uint32_t> interval{60000};
    RefreshThread t;
    ASSERT_TRUE(t.start([&] { return interval.load(); }, clock, 2));
    ASSERT_TRUE(wait_for_passes(t, 1));
    let_steps_pass();
    EXPECT_EQ(t.passes(), 1u);

    clock.advance(59999);
    let_steps_pass();
    EXPECT_EQ(t.passes(), 1u);
    clock.advance(1);
    ASSERT_TRUE(wait_for_passes(t, 2));

    // A mapping is now known: the next pass asks for 300 s.
    interval = 300000;
    clock.advance(60000);
    ASSERT_TRUE(wait_for_passes(t, 3));
    clock.advance(60000);
    let_steps_pass();
    EXPECT_EQ(t.passes(), 3u);
    clock.advance(240000);
    ASSERT_TRUE(wait_for_passes(t, 4));

    EXPECT_TRUE(t.stop());
    EXPECT_FALSE(t.running());
    EXPECT_FALSE(t.stop());
}

TEST(RefreshThread, StopsDuringALongWaitAndStartsAgain) {
    platform::ManualClock clock;
    RefreshThread t;
    ASSERT_TRUE(t.start([] { return 300000u; }, clock, 5));
    EXPECT_FALSE(t.start([] { return 1u; }, clock, 5));
    ASSERT_TRUE(wait_for_passes(t, 1));
    EXPECT_TRUE(t.stop());
    ASSERT_TRUE(t.start([] { return 300000u; }, clock, 5));
    ASSERT_TRUE(wait_for_passes(t, 2));
}

}  // namespace
