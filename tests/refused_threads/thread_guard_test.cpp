// The program's thread starts through the guard, with the system really
// refusing them (a pids group of the calling thread's own, see
// thread_refusal.h): a refusal is counted and answered to its caller; while
// the start is guarded it ends the process with its message; and a libpulse
// main loop whose thread was refused fails its start and is never joined
// (libpulse took such a thread for started, and freeing the loop joined a
// thread that never was).
#include <gtest/gtest.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/base/thread_start.h"
#include "platform/thread_guard/thread_guard.h"
#include "tests/support/thread_refusal.h"

namespace {

namespace guard = platform::thread_guard;

bool StartRefused() {
    test_support::ThreadRefusal refusal;
    if (!refusal.active()) {
        ADD_FAILURE() << refusal.error();
        return false;
    }
    std::thread thread;
    return !platform::TryStartThread(thread, [] {});
}

TEST(ThreadGuard, EveryThreadStartOfTheProgramPassesThroughIt) {
    EXPECT_TRUE(guard::Installed());
}

TEST(ThreadGuard, ARefusalIsCountedAndAnsweredToItsCaller) {
    REQUIRE_THREAD_REFUSAL();
    const uint64_t all = guard::RefusedStarts();
    const uint64_t mine = guard::RefusedStartsOnThisThread();
    ASSERT_TRUE(StartRefused());
    EXPECT_EQ(guard::RefusedStarts(), all + 1);
    EXPECT_EQ(guard::RefusedStartsOnThisThread(), mine + 1);
    // Given again, a thread starts and nothing more is counted.
    std::thread thread;
    ASSERT_TRUE(platform::TryStartThread(thread, [] {}));
    thread.join();
    EXPECT_EQ(guard::RefusedStarts(), all + 1);
}

TEST(ThreadGuardDeathTest, WhileTheStartIsGuardedARefusalEndsTheProcessWithItsMessage) {
    REQUIRE_THREAD_REFUSAL();
    EXPECT_EXIT(
        {
            {
                // Once the guard has ended, the caller hears of the refusal.
                const guard::RefusalEndsProcess ended("start refused while guarded\n");
            }
            if (!StartRefused()) std::_Exit(3);
            const guard::RefusalEndsProcess guarded("start refused while guarded\n");
            StartRefused();
            std::fprintf(stderr, "the start went on\n");
            std::_Exit(2);
        },
        testing::ExitedWithCode(1), "^start refused while guarded\n$");
}

// Runs `loop` once on its own thread; false when it did not within a
// minute (far beyond a busy machine's start of a thread).
bool LoopRuns(pa_threaded_mainloop* loop) {
    struct Ran {
        std::mutex mutex;
        std::condition_variable changed;
        bool ran = false;
    } ran;
    pa_threaded_mainloop_once_unlocked(
        loop,
        [](pa_threaded_mainloop*, void* data) {
            auto* r = static_cast<Ran*>(data);
            std::lock_guard lock(r->mutex);
            r->ran = true;
            r->changed.notify_all();
        },
        &ran);
    std::unique_lock lock(ran.mutex);
    return ran.changed.wait_for(lock, std::chrono::minutes(1), [&] { return ran.ran; });
}

TEST(ThreadGuard, APulseLoopWhoseThreadIsRefusedFailsItsStartAndIsNeverJoined) {
    REQUIRE_THREAD_REFUSAL();
    pa_threaded_mainloop* refused = pa_threaded_mainloop_new();
    ASSERT_NE(refused, nullptr);
    int started = 0;
    {
        test_support::ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        started = pa_threaded_mainloop_start(refused);
    }
    EXPECT_LT(started, 0);
    // As a library does after a failed start: neither joins anything.
    pa_threaded_mainloop_stop(refused);
    pa_threaded_mainloop_free(refused);

    // A loop given its thread runs, stops and goes as ever.
    pa_threaded_mainloop* given = pa_threaded_mainloop_new();
    ASSERT_NE(given, nullptr);
    ASSERT_EQ(pa_threaded_mainloop_start(given), 0);
    EXPECT_TRUE(LoopRuns(given));
    pa_threaded_mainloop_stop(given);
    pa_threaded_mainloop_free(given);
}

}  // namespace
