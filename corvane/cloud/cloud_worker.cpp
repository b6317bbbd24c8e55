/*
 * Post hands jobs to the loop in Run through a queue guarded by mutex_. A job executes with the
 * mutex released, so Post need not wait for it to finish, and Run tests stopping_ before it takes
 * the next job.
 */
#include "corvane/cloud/cloud_worker.h"

#include "corvane/app/thread_start.h"

namespace corvane::cloud {

CloudWorker::CloudWorker() {
    (void)app::StartThread(thread_, [this] { Run(); });
}

CloudWorker::~CloudWorker() {
    Stop();
}

bool CloudWorker::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        // A thread started here blocks on mutex_ in Run until this lock is released, so it finds
        // the job queued.
        if (!thread_.joinable() && !app::StartThread(thread_, [this] { Run(); })) return false;
        jobs_.push_back(std::move(job));
        ++pending_;
    }
    wake_.notify_one();
    return true;
}

void CloudWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Takes off just the dropped jobs; a running one is counted down in Run. With one running
        // and two waiting, 3 becomes 1, then 0.
        pending_ -= static_cast<int>(jobs_.size());
        jobs_.clear();
    }
    cancel_ = true;
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CloudWorker::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        --pending_;
    }
}

}  // namespace corvane::cloud
