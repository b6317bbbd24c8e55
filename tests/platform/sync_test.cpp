#include "platform/base/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/clock.h"

namespace {

using platform::Event;
using platform::ResetMode;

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
    Event e(ResetMode::kManual, true);
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0));
    e.reset();
    EXPECT_FALSE(e.wait(0));
}

TEST(Event, AutoResetWakesExactlyOneOfTwoWaiters) {
    Event e(ResetMode::kAuto);
    std::atomic<int> woken{0};
    std::thread a([&] { woken += e.wait(400) ? 1 : 0; });
    std::thread b([&] { woken += e.wait(400) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    e.set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(Event, WaitAnyReturnsTheLowestSetIndexAndConsumesIt) {
    Event a(ResetMode::kAuto), b(ResetMode::kAuto), c(ResetMode::kManual);
    b.set();
    c.set();
    EXPECT_EQ(Event::wait_any({&a, &b, &c}, 0), 1);
    EXPECT_EQ(Event::wait_any({&a, &b, &c}, 0), 2);
    EXPECT_TRUE(c.is_set()) << "manual-reset stays set";
    EXPECT_EQ(Event::wait_any({&a, &b}, 20), -1);
}

TEST(Event, WaitAnyWakesOnASetFromAnotherThread) {
    Event a(ResetMode::kAuto), b(ResetMode::kAuto);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        b.set();
    });
    EXPECT_EQ(Event::wait_any({&a, &b}, 2000), 1);
    setter.join();
}

TEST(Tick, ElapsedAndOrderAreCorrectAcrossTheWrap) {
    const uint32_t before = 0xFFFFFF00u, after = 0x00000100u;
    EXPECT_EQ(platform::tick_elapsed(before, after), 0x200u);
    EXPECT_TRUE(platform::tick_before(before, after));
    EXPECT_FALSE(platform::tick_before(after, before));
}

}  // namespace
