/*
 * Checks who may hold a CRwLock at the same time, in which order waiters get it, and what a
 * time-out or an unknown type leaves behind. The test thread takes the lock and OtherThreadLocks
 * probes it from a second thread, so the outcome shows what others see. Probes expected to fail
 * use short time-outs, as each one waits its time-out in full.
 */
#include "common/runtime/rwlock.h"
#include "zandor/common_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "tests/support/wait.h"

namespace zandor {
namespace {

using test_support::wait_until;

// Whether another thread gets the lock of `type` within `timeout_ms`
// (releasing it again when it does).
bool OtherThreadLocks(CRwLock& lock, int type, uint32_t timeout_ms) {
    // A probe from the holding thread would prove nothing, since a writer may lock again. get()
    // waits for the probe to end, so the captured references stay valid.
    return std::async(std::launch::async,
                      [&] {
                          const bool got = lock.Lock(type, timeout_ms);
                          if (got) lock.Unlock();
                          return got;
                      })
        .get();
}

TEST(CRwLockTest, WriterLocksRecursivelyAndUnlocksAsOften) {
    CRwLock lock;
    ASSERT_TRUE(lock.Lock(CRwLock::kExclusive, 100));
    ASSERT_TRUE(lock.Lock(CRwLock::kExclusive, 100));
    EXPECT_FALSE(OtherThreadLocks(lock, CRwLock::kShared, 30));
    lock.Unlock();
    // Two locks need two unlocks: after the first, the writer still holds it once.
    EXPECT_FALSE(OtherThreadLocks(lock, CRwLock::kShared, 30));
    EXPECT_FALSE(OtherThreadLocks(lock, CRwLock::kExclusive, 30));
    lock.Unlock();
    EXPECT_TRUE(OtherThreadLocks(lock, CRwLock::kShared, 1000));
    EXPECT_TRUE(OtherThreadLocks(lock, CRwLock::kExclusive, 1000));
}

TEST(CRwLockTest, ReadersShareAndKeepWritersOut) {
    CRwLock lock;
    ASSERT_TRUE(lock.Lock(CRwLock::kShared, 100));
    EXPECT_TRUE(OtherThreadLocks(lock, CRwLock::kShared, 100));
    EXPECT_FALSE(OtherThreadLocks(lock, CRwLock::kExclusive, 30));
    // The time-out left the lock as it was: readers still get in.
    EXPECT_TRUE(OtherThreadLocks(lock, CRwLock::kShared, 100));
    lock.Unlock();
    EXPECT_TRUE(OtherThreadLocks(lock, CRwLock::kExclusive, 1000));
}

TEST(CRwLockTest, WaitingWriterGoesBeforeNewReaders) {
    CRwLock lock;
    ASSERT_TRUE(lock.Lock(CRwLock::kShared, 100));
    std::atomic<bool> writer_has_it{false};
    std::atomic<bool> writer_done{false};
    std::thread writer([&] {
        // The limit lets the thread end, and join() return, even if the lock never comes.
        if (lock.Lock(CRwLock::kExclusive, 10000)) {
            writer_has_it = true;
            while (!writer_done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.Unlock();
        }
    });
    // Once the writer waits, a new reader waits behind it.
    EXPECT_TRUE(wait_until([&] { return !OtherThreadLocks(lock, CRwLock::kShared, 20); }));
    // The writer is only queued, because this thread still holds its shared lock.
    EXPECT_FALSE(writer_has_it.load());
    lock.Unlock();
    EXPECT_TRUE(wait_until([&] { return writer_has_it.load(); }));
    EXPECT_FALSE(OtherThreadLocks(lock, CRwLock::kShared, 20));
    // Must come before join(), as the writer keeps the lock until it sees this flag.
    writer_done = true;
    writer.join();
    EXPECT_TRUE(OtherThreadLocks(lock, CRwLock::kShared, 1000));
}

TEST(CRwLockTest, InfiniteWaitEndsWhenReleased) {
    CRwLock lock;
    ASSERT_TRUE(lock.Lock(CRwLock::kExclusive, platform::kInfinite));
    // The reader may ask before or after the unlock below; it has to get the lock either way.
    auto other = std::async(std::launch::async, [&] {
        const bool got = lock.Lock(CRwLock::kShared, platform::kInfinite);
        lock.Unlock();
        return got;
    });
    lock.Unlock();
    EXPECT_TRUE(other.get());
}

TEST(CRwLockTest, UnknownTypeTakesNothing) {
    CRwLock lock;
    // The call reports success but holds nothing, so no Unlock follows and another thread can lock
    // exclusively.
    EXPECT_TRUE(lock.Lock(3, 0));
    EXPECT_TRUE(OtherThreadLocks(lock, CRwLock::kExclusive, 100));
}

}  // namespace
}  // namespace zandor
