/*
 * Runs connection tests on a limited number of threads and brings their answers back as signals.
 * `Submit` queues a job and adds a thread only when needed; `Work` takes jobs in order, tests
 * outside the lock and posts `Answer` to the pool's own thread. `Cancel` raises `generation_`,
 * which makes the answers of older jobs stale.
 */
#include "corvane/devices/probe_pool.h"

#include <algorithm>

#include "corvane/app/thread_start.h"

namespace corvane::devices {

namespace {
// A test no worker could run answers as a device that was not reached.
constexpr int32_t kStateUnanswered = 0;
}  // namespace

ProbeTester FacadeTester(live::FacadeControl* facade) {
    return [facade](const ProbeTarget& t) -> int32_t {
        if (!facade) return 0;
        // One session spans the three calls, so server and target are set under the same lock as
        // the test that uses them.
        auto session = facade->Lock();
        session.SetSever1(t.server);
        session.Target(t.target);
        return session.TestPlay();
    };
}

ProbePool::ProbePool(ProbeTester tester, int threads, QObject* parent)
    : QObject(parent), tester_(std::move(tester)), max_threads_(std::max(1, threads)) {}

ProbePool::~ProbePool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    // The lock is released before the joins because a worker needs it to see `stopping_`. A test
    // already running is waited for.
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void ProbePool::Submit(int32_t record, ProbeTarget target) {
    bool unserved = false;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
        jobs_.push_back(Job{record, generation, std::move(target)});
        // A new worker only when every one is busy with earlier jobs.
        const int idle_workers = static_cast<int>(threads_.size()) - busy_;
        // With 2 threads, 1 busy and 1 job queued, 1 > 1 fails and the idle worker takes it; a
        // second queued job gives 2 > 1 and starts a third thread if the limit allows.
        if (static_cast<int>(jobs_.size()) > idle_workers &&
            static_cast<int>(threads_.size()) < max_threads_) {
            std::thread worker;
            if (app::StartThread(worker, [this] { Work(); })) threads_.push_back(std::move(worker));
        }
        // No worker at all, the system refusing one: the device is answered
        // as not reachable rather than waited for.
        if (threads_.empty()) {
            jobs_.pop_back();
            unserved = true;
        }
    }
    // Counting after the lock is early enough: even a finished test's answer waits in this
    // thread's event queue.
    ++outstanding_;
    if (unserved) {
        QMetaObject::invokeMethod(
            this, [this, record, generation] { Answer(record, generation, kStateUnanswered); },
            Qt::QueuedConnection);
        return;
    }
    wake_.notify_one();
}

void ProbePool::Cancel() {
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        ++generation_;
    }
    const bool was_busy = outstanding_ > 0;
    outstanding_ = 0;
    // Stale answers no longer count down, so the end of the wait is told here.
    if (was_busy) emit Idle();
}

bool ProbePool::busy() const {
    std::lock_guard lock(mutex_);
    return busy_ > 0;
}

int ProbePool::peak_threads() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

void ProbePool::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        peak_ = std::max(peak_, busy_);
        lock.unlock();
        const int32_t state = tester_(job.target);
        // Queued to the GUI thread; dropped there when the pool has gone.
        QMetaObject::invokeMethod(
            this,
            [this, record = job.record, gen = job.generation, state] {
                Answer(record, gen, state);
            },
            Qt::QueuedConnection);
        lock.lock();
        --busy_;
    }
}

void ProbePool::Answer(int32_t record, uint64_t generation, int32_t state) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return;
    }
    emit Tested(record, state);
    // A slot on `Tested` may have called `Cancel`, which zeroes the count and emits `Idle` itself;
    // the first test keeps that from happening twice.
    if (outstanding_ > 0 && --outstanding_ == 0) emit Idle();
}

}  // namespace corvane::devices
