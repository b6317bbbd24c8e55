// One worker thread that runs a page's network and disk jobs in the order
// they were posted. The owner's end cancels the running request (through
// `cancel_flag`, which the jobs give to their HTTP exchanges), drops the
// jobs not yet started and joins the thread, so no job outlives the page it
// reports to.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane::cloud {

class CloudWorker {
public:
    CloudWorker();
    ~CloudWorker();
    CloudWorker(const CloudWorker&) = delete;
    CloudWorker& operator=(const CloudWorker&) = delete;

    // Queues `job`; false (and `job` dropped) when the worker has stopped or
    // the system refused its thread (asked for again with the next job).
    [[nodiscard]] bool Post(std::function<void()> job);
    // Cancels, drops what waits and joins; idempotent.
    void Stop();
    const std::atomic<bool>* cancel_flag() const { return &cancel_; }
    // Jobs posted and not yet finished.
    int pending() const { return pending_; }

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<int> pending_{0};
    std::thread thread_;
};

}  // namespace corvane::cloud
