/*
 * Runs posted commands one at a time on a worker thread, each inside its own facade session. Post
 * and Stop change the shared state under mutex_ and then wake Run, which gives mutex_ up while it
 * waits or works. Finished and Idle read the same state under the same lock.
 */
#include "corvane/live/facade_command_queue.h"

#include "corvane/app/thread_start.h"

namespace corvane::live {

FacadeCommandQueue::FacadeCommandQueue(FacadeControl& facade) : facade_(facade) {
    (void)app::StartThread(worker_, [this] { Run(); });
}

FacadeCommandQueue::~FacadeCommandQueue() {
    Stop();
    if (worker_.joinable()) worker_.join();
}

bool FacadeCommandQueue::Post(Command command) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || pending_.size() >= kMaxPendingFacadeCommands) return false;
        // A worker the system refused is asked for again with each command.
        if (!worker_.joinable() && !app::StartThread(worker_, [this] { Run(); })) return false;
        pending_.push_back(std::move(command));
    }
    wake_.notify_one();
    return true;
}

void FacadeCommandQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.clear();
        if (!worker_.joinable()) finished_ = true;  // none ever ran
    }
    wake_.notify_one();
}

bool FacadeCommandQueue::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool FacadeCommandQueue::Idle() const {
    std::lock_guard lock(mutex_);
    return pending_.empty() && !running_command_;
}

void FacadeCommandQueue::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) break;
        Command command = std::move(pending_.front());
        pending_.pop_front();
        running_command_ = true;
        // Released before the facade's lock is taken, so Post, Stop and Idle do not wait for a
        // command that is held up by a device.
        lock.unlock();
        {
            FacadeControl::Session session = facade_.Lock();
            command(session);
        }
        lock.lock();
        running_command_ = false;
    }
    // mutex_ is still held here, because the wait returns with it locked.
    finished_ = true;
}

}  // namespace corvane::live
