#include "veltro/ui/splitview/pane_workers.h"

namespace veltro {

PaneWorkers::~PaneWorkers() {
    for (Worker& worker : workers_)
        worker.thread.join();
}

void PaneWorkers::Run(std::function<void()> job) {
    JoinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([job = std::move(job), done] {
        job();
        done->store(true, std::memory_order_release);
    });
    workers_.push_back({std::move(thread), std::move(done)});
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
