/*
 * Grants shared or exclusive access in two stages: a locker first takes the entry lock and then,
 * if the current mode forbids it, waits for the release event with the entry lock still held.
 * Mode, count and owner change only under the state lock, and Unlock needs just that one, so a
 * holder can leave while a locker waits.
 */
#include "common/runtime/rwlock.h"

#include <chrono>

namespace runtime {

namespace {

bool LockTimed(std::timed_mutex& mutex, uint32_t timeout_ms) {
    if (timeout_ms == platform::kInfinite) {
        mutex.lock();
        return true;
    }
    return mutex.try_lock_for(std::chrono::milliseconds(timeout_ms));
}

}  // namespace

bool CRwLock::Lock(int type, uint32_t timeout_ms) {
    if (type != kShared && type != kExclusive) return true;
    if (!LockTimed(entry_, timeout_ms)) return false;
    std::unique_lock entry(entry_, std::adopt_lock);

    const auto self = std::this_thread::get_id();
    uint32_t mode;
    {
        std::lock_guard state(state_);
        mode = mode_;
        if (type == kExclusive && mode != kFree && writer_ == self) {
            ++writer_recursion_;
            return true;
        }
    }
    const bool must_wait = (type == kShared) ? mode == kExclusiveMode : mode != kFree;
    if (must_wait && !release_.wait(timeout_ms)) return false;

    std::lock_guard state(state_);
    if (type == kShared) {
        mode_ = kSharedMode;
        ++reader_count_;
    } else {
        mode_ = kExclusiveMode;
        writer_ = self;
        writer_recursion_ = 1;
    }
    // Unlock sets the event even when nobody waits, so each new holder clears it; a stale signal
    // would let the next waiting locker through too early.
    release_.reset();
    return true;
}

void CRwLock::Unlock() {
    std::lock_guard state(state_);
    if (mode_ == kSharedMode) {
        if (reader_count_ > 0) --reader_count_;
        if (reader_count_ == 0) {
            mode_ = kFree;
            release_.set();
        }
    } else if (mode_ == kExclusiveMode) {
        if (writer_recursion_ > 0) --writer_recursion_;
        if (writer_recursion_ == 0) {
            writer_ = {};
            mode_ = kFree;
            release_.set();
        }
    }
}

}  // namespace runtime
