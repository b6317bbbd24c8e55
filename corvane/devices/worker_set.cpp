/*
 * Gives each piece of work its own thread and list entry; a later `Start` clears ended entries,
 * `JoinAll` the rest.
 */
#include "corvane/devices/worker_set.h"

#include "corvane/app/thread_start.h"

namespace corvane::devices {

bool WorkerSet::Start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->done) {
            it->thread.join();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    // The worker keeps a reference to its entry, so entries must not move; a list guarantees that.
    Entry& e = entries_.emplace_back();
    ++running_;
    const bool started = app::StartThread(e.thread, [this, &e, work = std::move(work)] {
        work();
        --running_;
        e.done = true;
    });
    if (!started) {
        --running_;
        entries_.pop_back();
    }
    return started;
}

void WorkerSet::JoinAll() {
    std::list<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        // Splicing keeps the workers' references valid and lets the joins run unlocked.
        entries.splice(entries.end(), entries_);
    }
    for (Entry& e : entries)
        e.thread.join();
}

}  // namespace corvane::devices
