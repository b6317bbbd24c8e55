// A stop request that a worker's waits see at once: the owner cancels, and a
// worker waiting between two tries wakes up and ends instead of trying again.
// Workers never sleep; they wait here with a deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane::devsettings {

class CancelToken {
public:
    void Cancel() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        cv_.notify_all();
    }
    bool cancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    // Waits `ms` milliseconds; false (at once) when cancelled meanwhile.
    bool WaitFor(int ms) const {
        std::unique_lock lock(mutex_);
        return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool cancelled_ = false;
};

}  // namespace corvane::devsettings
