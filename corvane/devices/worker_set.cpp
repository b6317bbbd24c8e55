#include "corvane/devices/worker_set.h"

namespace corvane::devices {

void WorkerSet::Start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->done) {
            it->thread.join();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    Entry& e = entries_.emplace_back();
    ++running_;
    e.thread = std::thread([this, &e, work = std::move(work)] {
        work();
        --running_;
        e.done = true;
    });
}

void WorkerSet::JoinAll() {
    std::list<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        entries.splice(entries.end(), entries_);
    }
    for (Entry& e : entries)
        e.thread.join();
}

}  // namespace corvane::devices
