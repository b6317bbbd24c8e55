/*
 * Passes login saves to one worker thread through a queue guarded by a mutex. A request becomes a
 * job; the worker takes jobs from the front, writes them with the mutex released, and posts each
 * outcome to the application object's thread. Flushing waits until that queue is drained, and
 * destroying the worker drains it too before the join.
 */
#include "corvane/shell/login/login_store.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "corvane/app/thread_start.h"
#include "corvane/shell/login/remembered_login.h"

namespace corvane::shell {

namespace {

struct SaveJob {
    bool remember = false;
    std::string user;
    std::string password;
    // Turns null when the object is destroyed, which is how a late outcome finds nobody to call.
    QPointer<QObject> context;
    std::function<void(bool)> done;
};

// Started on the first save; the statics' end lets it write what is queued
// and joins it.
class SaveWorker {
public:
    ~SaveWorker() {
        {
            // Set under the mutex: otherwise the worker could check its wait condition, miss the
            // notify and sleep on, and the join would never return.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    bool Queue(SaveJob job) {
        std::lock_guard lock(mutex_);
        // Refused: not saved, and asked for again with the next save.
        if (!thread_.joinable() && !app::StartThread(thread_, [this] { Run(); })) {
            Report(std::move(job), false);
            return false;
        }
        jobs_.push_back(std::move(job));
        wake_.notify_all();
        return true;
    }

    void Flush() {
        std::unique_lock lock(mutex_);
        // An empty queue is not enough, since the job being written has already left it; busy_
        // covers that one. The done callbacks may still be waiting in the event loop when this
        // returns.
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

private:
    // The asker is looked at on the GUI thread, where it lives and dies; the
    // application outlives every window.
    static void Report(SaveJob job, bool saved) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!job.done || !app) return;
        QMetaObject::invokeMethod(
            app,
            [context = std::move(job.context), done = std::move(job.done), saved] {
                if (context) done(saved);
            },
            Qt::QueuedConnection);
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping with nothing left
            SaveJob job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            // Released for the slow write, so that Queue does not hold up the asking thread
            // meanwhile.
            lock.unlock();
            const bool saved = SaveLogin(job.remember, job.user, job.password);
            Report(std::move(job), saved);
            lock.lock();
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<SaveJob> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

SaveWorker& Worker() {
    static SaveWorker worker;
    return worker;
}

}  // namespace

bool SaveLoginInBackground(QObject* context, bool remember, std::string user, std::string password,
                           std::function<void(bool saved)> done) {
    SaveJob job;
    job.remember = remember;
    job.user = std::move(user);
    job.password = std::move(password);
    job.context = context;
    job.done = std::move(done);
    return Worker().Queue(std::move(job));
}

void FlushLoginSaves() {
    // Before any save the queue is empty, so this returns without starting a thread.
    Worker().Flush();
}

}  // namespace corvane::shell
