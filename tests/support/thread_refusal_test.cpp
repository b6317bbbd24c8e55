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

// Whether a thread of the process made before the scope of a `Refusal`
// could start one of its own while the calling thread was refused. The
// calling thread is refused in the scope and given threads after it.
template <class Refusal>
bool OtherThreadStartsDuring() {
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
        Refusal refusal;
        EXPECT_TRUE(refusal.active()) << refusal.error();
        EXPECT_THROW(std::thread([] {}).join(), std::system_error);
        step = 1;
        wait_until([&] { return step.load() == 2; }, 60000);
    }
    other.join();
    std::thread after([] {});
    after.join();
    return other_started;
}

TEST(ThreadRefusal, RefusesThisThreadOnlyAndOnlyForTheScope) {
    REQUIRE_THREAD_REFUSAL();
    EXPECT_TRUE(OtherThreadStartsDuring<ThreadRefusal>());
}

TEST(ProcessRefusal, RefusesEveryThreadOfTheProcessOnlyForTheScope) {
    REQUIRE_THREAD_REFUSAL();
    EXPECT_FALSE(OtherThreadStartsDuring<ProcessRefusal>());
}

}  // namespace
}  // namespace test_support
