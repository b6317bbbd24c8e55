#include "platform/base/sync.h"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {
using Deadline = std::chrono::steady_clock::time_point;

Deadline deadline_after(uint32_t timeout_ms) {
    if (timeout_ms == kInfinite) return Deadline::max();
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}
}  // namespace

// A thread blocked in wait_any registers one of these with every event it
// waits on, so a set() of any of them wakes it.
struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
};

Event::Event(ResetMode mode, bool initially_set) : mode_(mode), signaled_(initially_set) {}

void Event::set() {
    std::lock_guard lock(mutex_);
    signaled_ = true;
    if (mode_ == ResetMode::kAuto)
        cv_.notify_one();
    else
        cv_.notify_all();
    for (Waiter* w : waiters_) {
        std::lock_guard wl(w->mutex);
        w->woken = true;
        w->cv.notify_one();
    }
}

void Event::reset() {
    std::lock_guard lock(mutex_);
    signaled_ = false;
}

bool Event::is_set() const {
    std::lock_guard lock(mutex_);
    return signaled_;
}

bool Event::try_take_locked() {
    if (!signaled_) return false;
    if (mode_ == ResetMode::kAuto) signaled_ = false;
    return true;
}

bool Event::wait(uint32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    // A look without a wait: a timed wait on a deadline already passed
    // would still enter the kernel and give up the processor.
    if (timeout_ms == 0) return try_take_locked();
    const Deadline deadline = deadline_after(timeout_ms);
    while (!signaled_) {
        if (deadline == Deadline::max()) {
            cv_.wait(lock);
        } else if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
            break;
        }
    }
    return try_take_locked();
}

void Event::add_waiter(Waiter* w) {
    std::lock_guard lock(mutex_);
    waiters_.push_back(w);
}

void Event::remove_waiter(Waiter* w) {
    std::lock_guard lock(mutex_);
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), w), waiters_.end());
}

int Event::wait_any(std::initializer_list<Event*> events, uint32_t timeout_ms) {
    return wait_any(std::vector<Event*>(events), timeout_ms);
}

int Event::wait_any(const std::vector<Event*>& events, uint32_t timeout_ms) {
    const Deadline deadline = deadline_after(timeout_ms);
    Waiter waiter;
    for (Event* e : events)
        e->add_waiter(&waiter);
    int taken = -1;
    for (;;) {
        {
            std::lock_guard wl(waiter.mutex);
            waiter.woken = false;
        }
        // Registered before looking, so a set() between the look and the
        // sleep still wakes us.
        for (size_t i = 0; i < events.size() && taken < 0; ++i) {
            std::lock_guard lock(events[i]->mutex_);
            if (events[i]->try_take_locked()) taken = static_cast<int>(i);
        }
        if (taken >= 0) break;
        std::unique_lock wl(waiter.mutex);
        if (deadline == Deadline::max()) {
            waiter.cv.wait(wl, [&] { return waiter.woken; });
        } else if (!waiter.cv.wait_until(wl, deadline, [&] { return waiter.woken; })) {
            break;
        }
    }
    for (Event* e : events)
        e->remove_waiter(&waiter);
    return taken;
}

}  // namespace platform
