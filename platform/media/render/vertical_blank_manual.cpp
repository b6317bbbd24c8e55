/*
 * Counts ticks under a mutex and lets a waiter through once the count passes the value it saw on
 * entry.
 */
#include "platform/media/render/vertical_blank.h"

namespace platform::render {

bool ManualVerticalBlank::WaitForVerticalBlank() {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_ = true;
    // Taken under the lock that Tick needs, so earlier ticks do not count: entering at 3 ticks
    // waits for the fourth.
    const uint64_t next = ticks_ + 1;
    wake_.wait(lock, [&] { return cancelled_ || ticks_ >= next; });
    waiting_ = false;
    // Cancelling wins over a tick that arrived in the same wait, and that blank is not counted as
    // consumed.
    if (cancelled_) return false;
    ++consumed_;
    return true;
}

void ManualVerticalBlank::Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    wake_.notify_all();
}

void ManualVerticalBlank::Resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = false;
}

void ManualVerticalBlank::Tick() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ticks_;
    wake_.notify_all();
}

bool ManualVerticalBlank::Waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

uint64_t ManualVerticalBlank::Consumed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return consumed_;
}

}  // namespace platform::render
