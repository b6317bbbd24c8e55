// The refresh schedule on a manual clock: a pass at once, then one per
// interval as the last pass asked for, and a stop that joins.
#include "halvex/link/refresh_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "tests/support/wait.h"

namespace {

using halvex::link::RefreshThread;
using test_support::wait_until;

// A manual clock that counts how often the thread has looked at it, so a
// test knows when the thread has seen a new time and acted on it.
class WatchedClock final : public platform::Clock {
public:
    explicit WatchedClock(uint32_t start_ms = 0) : now_(start_ms) {}
    uint32_t now_ms() const override {
        reads_.fetch_add(1);
        return now_.load();
    }
    void advance(uint32_t ms) { now_.fetch_add(ms); }
    uint64_t reads() const { return reads_.load(); }

private:
    std::atomic<uint32_t> now_;
    mutable std::atomic<uint64_t> reads_{0};
};

bool wait_for_passes(const RefreshThread& t, uint64_t n) {
    return wait_until([&] { return t.passes() >= n; });
}

// Returns once the thread has compared the clock's present time with its
// interval and finished whatever that comparison started: the first read
// after this call sees the present time, and the thread reads the clock
// again only after a pass it started has been counted.
bool let_the_thread_look(const WatchedClock& clock) {
    const uint64_t seen = clock.reads();
    return wait_until([&] { return clock.reads() >= seen + 2; });
}

TEST(RefreshThread, RunsAtOnceThenEveryIntervalOfTheClock) {
    WatchedClock clock(1000);
    std::atomic<uint32_t> interval{60000};
    RefreshThread t;
    ASSERT_TRUE(t.start([&] { return interval.load(); }, clock, 2));
    ASSERT_TRUE(wait_for_passes(t, 1));
    ASSERT_TRUE(let_the_thread_look(clock));
    EXPECT_EQ(t.passes(), 1u);

    clock.advance(59999);
    ASSERT_TRUE(let_the_thread_look(clock));
    EXPECT_EQ(t.passes(), 1u);
    clock.advance(1);
    ASSERT_TRUE(wait_for_passes(t, 2));

    // A mapping is now known: the next pass asks for 300 s.
    interval = 300000;
    clock.advance(60000);
    ASSERT_TRUE(wait_for_passes(t, 3));
    clock.advance(60000);
    ASSERT_TRUE(let_the_thread_look(clock));
    EXPECT_EQ(t.passes(), 3u);
    clock.advance(240000);
    ASSERT_TRUE(wait_for_passes(t, 4));

    EXPECT_TRUE(t.stop());
    EXPECT_FALSE(t.running());
    EXPECT_FALSE(t.stop());
}

TEST(RefreshThread, StopsDuringALongWaitAndStartsAgain) {
    WatchedClock clock;
    RefreshThread t;
    ASSERT_TRUE(t.start([] { return 300000u; }, clock, 5));
    EXPECT_FALSE(t.start([] { return 1u; }, clock, 5));
    ASSERT_TRUE(wait_for_passes(t, 1));
    EXPECT_TRUE(t.stop());
    ASSERT_TRUE(t.start([] { return 300000u; }, clock, 5));
    ASSERT_TRUE(wait_for_passes(t, 2));
}

}  // namespace
