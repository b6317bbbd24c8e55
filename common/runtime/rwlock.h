// Reader-writer lock with writer preference and time-outs.
//
// Many shared holders or one exclusive holder. The exclusive holder may lock
// again, any number of times, and unlocks as often. A locker that has to wait
// keeps the entry lock while it waits, so once a writer waits, new readers
// queue behind it. For the same reason a holder that locks again while
// another locker waits (a shared holder always, the exclusive holder for its
// recursion) waits behind that locker until one of them runs out of time.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/base/sync.h"

namespace runtime {

class CRwLock {
public:
    enum LockType : int { kShared = 1, kExclusive = 2 };

    CRwLock() = default;
    CRwLock(const CRwLock&) = delete;
    CRwLock& operator=(const CRwLock&) = delete;

    // False when a wait ran out (each of the two waits may take the whole
    // `timeout_ms`; platform::kInfinite waits for ever); the lock is then
    // left as it was. Any other type takes nothing and gives true.
    bool Lock(int type, uint32_t timeout_ms);
    void Unlock();

private:
    enum Mode : uint32_t { kFree = 0, kSharedMode = 1, kExclusiveMode = 2 };

    uint32_t mode_ = kFree;
    uint32_t reader_count_ = 0;
    uint32_t writer_recursion_ = 0;
    std::thread::id writer_;
    platform::Event release_{platform::ResetMode::kAuto};
    std::timed_mutex entry_;
    std::mutex state_;
};

}  // namespace runtime
