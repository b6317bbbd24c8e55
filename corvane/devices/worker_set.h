// The short-lived workers of a page (an opening, a password change, the
// snapshots): each runs on a thread of its own, and the owner's end joins
// every one still running, so none outlives the page it reports to.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace corvane::devices {

class WorkerSet {
public:
    WorkerSet() = default;
    ~WorkerSet() { JoinAll(); }
    WorkerSet(const WorkerSet&) = delete;
    WorkerSet& operator=(const WorkerSet&) = delete;

    // Starts `work` on a new thread (ended workers are joined first). False
    // when the system refused the thread: `work` never runs.
    [[nodiscard]] bool Start(std::function<void()> work);
    // Joins every worker (the owner is going).
    void JoinAll();
    // Workers still running.
    int running() const { return running_; }

private:
    struct Entry {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::mutex mutex_;
    std::list<Entry> entries_;
    std::atomic<int> running_{0};
};

}  // namespace corvane::devices
