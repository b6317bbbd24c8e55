/*
 * Exercises the event in its auto-reset and manual-reset modes, first on one thread and then with
 * waiters on others, and the wrapping tick arithmetic. A successful wait clears an auto-reset
 * event and leaves a manual-reset one set. Waits of 0 ms poll the state, while threaded tests
 * first wait until their waiters have started and then set the event.
 */
#include "platform/base/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/clock.h"
#include "tests/support/wait.h"

namespace {

using platform::Event;
using platform::ResetMode;
using test_support::wait_until;

// Longer than any test waits for a set that comes; it only bounds a test
// whose event is never set.
constexpr uint32_t kLongWaitMs = 10000;

// The lower bound is 45 and not 50 ms, which leaves room for the coarseness of the tick clock.
TEST(Event, TimedWaitTimesOutWhenNotSet) {
    Event e(ResetMode::kAuto);
    const uint32_t start = platform::tick_ms();
    EXPECT_FALSE(e.wait(50));
    EXPECT_GE(platform::tick_elapsed(start, platform::tick_ms()), 45u);
}

TEST(Event, AutoResetReleasesOneWaitPerSet) {
    Event e(ResetMode::kAuto);
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0)) << "the first wait consumed the set";
}

TEST(Event, ManualResetStaysSetUntilReset) {
    // The second argument creates the event already set.
    Event e(ResetMode::kManual, true);
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0));
    e.reset();
    EXPECT_FALSE(e.wait(0));
}

TEST(Event, AutoResetWakesExactlyOneOfTwoWaitersPerSet) {
    Event e(ResetMode::kAuto);
    std::atomic<int> waiting{0};
    std::atomic<int> woken{0};
    auto waiter = [&] {
        // Counted before the wait, so a count of 2 shows that both threads have started, not that
        // they are asleep.
        ++waiting;
        woken += e.wait(kLongWaitMs) ? 1 : 0;
    };
    std::thread a(waiter);
    std::thread b(waiter);
    ASSERT_TRUE(wait_until([&] { return waiting.load() == 2; }));
    // Whether or not both have gone to sleep yet, one set lets exactly one
    // wait through: a set that came early is consumed by the first wait.
    e.set();
    ASSERT_TRUE(wait_until([&] { return woken.load() >= 1; }));
    EXPECT_EQ(woken.load(), 1);
    EXPECT_FALSE(e.is_set()) << "the wait that was let through consumed the set";
    // Releases the remaining waiter; without this set one join would last until the long wait ran
    // out.
    e.set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_FALSE(e.is_set());
}

TEST(Event, WaitAnyReturnsTheLowestSetIndexAndConsumesIt) {
    Event a(ResetMode::kAuto), b(ResetMode::kAuto), c(ResetMode::kManual);
    b.set();
    c.set();
    // With b and c set, index 1 wins and b is cleared, so the same call then returns 2. The last
    // call lists just the two cleared events and times out with -1.
    EXPECT_EQ(Event::wait_any({&a, &b, &c}, 0), 1);
    EXPECT_EQ(Event::wait_any({&a, &b, &c}, 0), 2);
    EXPECT_TRUE(c.is_set()) << "manual-reset stays set";
    EXPECT_EQ(Event::wait_any({&a, &b}, 20), -1);
}

TEST(Event, WaitAnyWakesOnASetFromAnotherThread) {
    Event a(ResetMode::kAuto), b(ResetMode::kAuto);
    std::atomic<bool> waiting{false};
    // -2 is neither an index nor the timeout result, so a result that was never stored shows up.
    std::atomic<int> result{-2};
    std::thread waiter([&] {
        waiting = true;
        result = Event::wait_any({&a, &b}, kLongWaitMs);
    });
    ASSERT_TRUE(wait_until([&] { return waiting.load(); }));
    b.set();
    waiter.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_FALSE(b.is_set()) << "consumed by the wait";
}

TEST(Tick, ElapsedAndOrderAreCorrectAcrossTheWrap) {
    // Unsigned subtraction wraps: 0x100 ticks up to zero plus 0x100 after it give 0x200.
    const uint32_t before = 0xFFFFFF00u, after = 0x00000100u;
    EXPECT_EQ(platform::tick_elapsed(before, after), 0x200u);
    EXPECT_TRUE(platform::tick_before(before, after));
    EXPECT_FALSE(platform::tick_before(after, before));
}

}  // namespace
