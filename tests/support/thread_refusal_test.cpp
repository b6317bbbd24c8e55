// A thread refused new threads: only it, only for the scope; a process
// refused them: every thread of it, only for the scope.
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "tests/support/thread_refusal.h"
#include "tests/support/wait.h"

namespace test_support {
namespace {

TEST(ThreadRefusal, RefusesThisThreadOnlyAndOnlyForTheScope) {
    REQUIRE_THREAD_REFUSAL();
    // A thread of the process made before the scope, told to start one of
    // its own while this thread is refused.
    std::atomic<int> step{0};
    bool other_started = false;
    std::thread other([&] {
        wait_until([&] { return step.load() == 1; }, 60000);
        try {
            std::thread([] {}).join();
            other_started = true;
        } catch (const std::system_error&) {
        }
        step = 2;
    });
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        EXPECT_THROW(std::thread([] {}).join(), std::system_error);
        step = 1;
        wait_until([&] { return step.load() == 2; }, 60000);
    }
    other.join();
    EXPECT_TRUE(other_started);
    std::thread after([] {});
    after.join();
}

TEST(ProcessRefusal, RefusesEveryThreadOfTheProcessOnlyForTheScope) {
    REQUIRE_THREAD_REFUSAL();
    std::atomic<int> step{0};
    bool other_started = true;
    std::thread other([&] {
        wait_until([&] { return step.load() == 1; }, 60000);
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            other_started = false;
        }
        step = 2;
    });
    {
        ProcessRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        EXPECT_THROW(std::thread([] {}).join(), std::system_error);
        step = 1;
        wait_until([&] { return step.load() == 2; }, 60000);
    }
    other.join();
    EXPECT_FALSE(other_started);
    std::thread after([] {});
    after.join();
}

}  // namespace
}  // namespace test_support
