// One worker thread that runs posted jobs one after another, in order: a
// browser's disk walks, or its requests to the device (a page request never
// overlaps a search). Jobs report to the GUI thread by posting, never by
// waiting on it.
//
// The thread starts with the first job, so it belongs to the network
// namespace of the thread that posts first. `Clear` drops the jobs not yet
// started; the destructor drops them too and joins the one running.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane::recordings {

class SerialWorker {
public:
    SerialWorker() = default;
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues `job`; false (and `job` dropped) when the worker is stopping or
    // the system refused its thread.
    [[nodiscard]] bool Post(std::function<void()> job);
    void Clear();
    // True while a job runs or waits.
    bool Busy() const;
    // Drops waiting jobs and joins the thread. `pump` runs while waiting (the
    // GUI thread's posted calls, which a running job may be waiting for).
    void Stop(const std::function<void()>& pump = {});

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool running_job_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace corvane::recordings
