/*
 * Repeats a callback on its own thread until stop() raises a flag under the mutex and wakes the
 * loop. start() and stop() use thread_ without a lock, so calls to them must not overlap, and a
 * pass must not call stop(), which would join its own thread.
 */
#include "halvex/link/refresh_thread.h"

#include <chrono>

#include "platform/base/thread_start.h"

namespace halvex::link {

bool RefreshThread::start(Pass pass, platform::Clock& clock, uint32_t step_ms) {
    if (thread_.joinable()) return false;
    pass_ = std::move(pass);
    {
        std::lock_guard lock(mutex_);
        stop_requested_ = false;
    }
    return platform::TryStartThread(thread_, [this, &clock, step_ms] { loop(clock, step_ms); });
}

bool RefreshThread::stop() {
    if (!thread_.joinable()) return false;
    {
        std::lock_guard lock(mutex_);
        stop_requested_ = true;
    }
    wake_.notify_all();
    thread_.join();
    return true;
}

void RefreshThread::loop(platform::Clock& clock, uint32_t step_ms) {
    uint32_t interval = pass_();
    ++passes_;
    uint32_t last = clock.now_ms();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (wake_.wait_for(lock, std::chrono::milliseconds(step_ms),
                           [this] { return stop_requested_; })) {
            return;
        }
        if (platform::tick_elapsed(last, clock.now_ms()) < interval) continue;
        // The pass runs unlocked so that stop() can raise the flag meanwhile; wait_for tests the
        // flag before it sleeps, so the loop then ends without another wait.
        lock.unlock();
        interval = pass_();
        ++passes_;
        last = clock.now_ms();
        lock.lock();
    }
}

}  // namespace halvex::link
