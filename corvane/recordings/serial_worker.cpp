/*
 * Runs posted jobs in order on one thread that the first Post starts. Post queues under mutex_ and
 * wakes Run, which takes the front job and lets go of the mutex while the job executes;
 * running_job_ marks that span for Busy and Stop. Stopping is final: once stopping_ is set, Post
 * refuses new jobs.
 */
#include "corvane/recordings/serial_worker.h"

#include <chrono>

#include "corvane/app/thread_start.h"

namespace corvane::recordings {

namespace {

// An idle worker looks at its queue again after this long even unwoken.
constexpr std::chrono::milliseconds kIdleCheck{1000};
// How long one wait of Stop lasts before `pump` runs again.
constexpr std::chrono::milliseconds kStopPumpStep{5};

}  // namespace

SerialWorker::~SerialWorker() {
    Stop();
}

bool SerialWorker::Post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    // A refused thread is asked for again with the next job.
    if (!thread_.joinable() && !app::StartThread(thread_, [this] { Run(); })) return false;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return true;
}

void SerialWorker::Clear() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
}

bool SerialWorker::Busy() const {
    std::lock_guard lock(mutex_);
    return running_job_ || !jobs_.empty();
}

void SerialWorker::Stop(const std::function<void()>& pump) {
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        jobs_.clear();
        wake_.notify_one();
        while (running_job_) {
            if (!pump) {
                idle_.wait_for(lock, kIdleCheck, [this] { return !running_job_; });
                continue;
            }
            idle_.wait_for(lock, kStopPumpStep, [this] { return !running_job_; });
            // The mutex is free while pump runs, so a call made from it may use Post, Clear or
            // Busy without deadlocking.
            lock.unlock();
            pump();
            lock.lock();
        }
    }
    if (thread_.joinable()) thread_.join();
}

void SerialWorker::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait_for(lock, kIdleCheck, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) break;
        if (jobs_.empty()) continue;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        running_job_ = true;
        lock.unlock();
        job();
        // Destroys the job's captures outside the mutex and before running_job_ falls, so Stop
        // still waits for them and their destructors may call back into this worker.
        job = nullptr;
        lock.lock();
        running_job_ = false;
        idle_.notify_all();
    }
    running_job_ = false;
    idle_.notify_all();
}

}  // namespace corvane::recordings
