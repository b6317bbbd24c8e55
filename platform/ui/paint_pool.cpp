#include "platform/ui/paint_pool.h"

#include <QThreadPool>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/thread_start.h"

namespace platform::ui {

namespace {

std::mutex g_mutex;
bool g_kept = false;

// Holds each pool job until every job has been handed to the pool, so that
// no job finishes early and lets the next one reuse its thread: each gets a
// thread of its own. Nobody waits for the jobs.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::thread probe;  // joined by a pool job, never by the caller
};

}  // namespace

bool KeepPaintPoolThreads() {
    std::lock_guard lock(g_mutex);
    if (g_kept) return true;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr) return false;
    // A thread the pool is refused is lost inside it with its job, so the
    // system is asked first; a refusal in the instant between is not caught.
    auto gate = std::make_shared<Gate>();
    if (!TryStartThread(gate->probe, [] {})) return false;
    pool->setExpiryTimeout(-1);
    // The pool makes a thread for a job on the spot while all its threads
    // are busy, so when the loop ends every thread exists; the jobs only
    // hold them busy until then.
    const int wanted = pool->maxThreadCount();
    for (int i = 0; i < wanted; ++i) {
        pool->start([gate, first = i == 0] {
            if (first) gate->probe.join();
            std::unique_lock held(gate->mutex);
            gate->opened.wait(held, [&] { return gate->open; });
        });
    }
    {
        std::lock_guard held(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    g_kept = true;
    return true;
}

bool PaintPoolThreadsKept() {
    std::lock_guard lock(g_mutex);
    return g_kept;
}

}  // namespace platform::ui
