#include "platform/ui/paint_pool.h"

#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/debug.h"
#include "platform/base/thread_start.h"

namespace platform::ui {

namespace {

// How long the pool's threads may take to start; a busy machine takes
// milliseconds.
constexpr auto kStartDeadline = std::chrono::seconds(30);

std::mutex g_mutex;
bool g_kept = false;

// Holds each pool thread in a job until all have started, so that every job
// gets a thread of its own.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool open = false;
};

}  // namespace

bool KeepPaintPoolThreads() {
    std::lock_guard lock(g_mutex);
    if (g_kept) return true;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr) return false;
    // A thread the pool is refused is lost inside it with its job, so the
    // system is asked first; a refusal in the instant between is not caught.
    std::thread probe;
    if (!TryStartThread(probe, [] {})) return false;
    probe.join();
    pool->setExpiryTimeout(-1);
    const int wanted = pool->maxThreadCount();
    auto gate = std::make_shared<Gate>();
    for (int i = 0; i < wanted; ++i) {
        pool->start([gate] {
            std::unique_lock held(gate->mutex);
            ++gate->started;
            gate->changed.notify_all();
            gate->changed.wait(held, [&] { return gate->open; });
        });
    }
    std::unique_lock held(gate->mutex);
    const bool all =
        gate->changed.wait_for(held, kStartDeadline, [&] { return gate->started == wanted; });
    gate->open = true;
    gate->changed.notify_all();
    if (!all) {
        debug_log("paint pool: %d of %d threads started", gate->started, wanted);
        return false;
    }
    g_kept = true;
    return true;
}

bool PaintPoolThreadsKept() {
    std::lock_guard lock(g_mutex);
    return g_kept;
}

}  // namespace platform::ui
