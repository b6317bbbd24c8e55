/*
 * Runs blocking jobs on one thread each, and keeps refused ones in a queue for a timed retry. The
 * queue and worker list belong to the owner's thread; a worker touches only its job copy and its
 * done flag.
 */
#include "veltro/ui/splitview/pane_workers.h"

#include <QTimer>

#include "platform/base/thread_start.h"

namespace veltro {

PaneWorkers::~PaneWorkers() {
    for (Worker& worker : workers_)
        worker.thread.join();
}

void PaneWorkers::Run(std::function<void()> job) {
    JoinFinished();
    waiting_.push_back(std::move(job));
    StartWaiting();
}

void PaneWorkers::StartWaiting() {
    while (!waiting_.empty()) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread;
        // The job is copied, not moved, so a refused start leaves it at the head of the queue.
        if (!platform::TryStartThread(thread, [job = waiting_.front(), done] {
                job();
                // Set last, so joining a worker whose flag is seen waits only for the thread's
                // exit.
                done->store(true, std::memory_order_release);
            })) {
            if (!retry_planned_) {
                retry_planned_ = true;
                // Fires only while the owner lives, and the owner holds this.
                QTimer::singleShot(kRetryMs, owner_, [this] {
                    retry_planned_ = false;
                    JoinFinished();
                    StartWaiting();
                });
            }
            return;
        }
        waiting_.pop_front();
        workers_.push_back({std::move(thread), std::move(done)});
    }
}

void PaneWorkers::JoinFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load(std::memory_order_acquire)) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace veltro
