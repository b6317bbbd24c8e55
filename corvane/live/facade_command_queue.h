// The GUI thread's facade calls, run in order on one worker: a facade call
// may wait for a device or for the facade's lock, and the GUI thread never
// waits on either. The worker ends when the queue is stopped; a command
// posted after that, beyond the queue's bound, or while the system refuses
// the worker's thread, is dropped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "corvane/live/facade_control.h"

namespace corvane::live {

// Commands waiting beyond this are dropped: a person pressing a button
// faster than a device answers gains nothing from a long backlog.
inline constexpr size_t kMaxPendingFacadeCommands = 64;

class FacadeCommandQueue {
public:
    using Command = std::function<void(FacadeControl::Session&)>;

    explicit FacadeCommandQueue(FacadeControl& facade);
    // Stops and joins (see `Stop`).
    ~FacadeCommandQueue();
    FacadeCommandQueue(const FacadeCommandQueue&) = delete;
    FacadeCommandQueue& operator=(const FacadeCommandQueue&) = delete;

    // Queues a command; false when it was dropped.
    bool Post(Command command);
    // Drops what waits and lets the worker end after its current command.
    void Stop();
    // True once the worker has ended (after Stop), so joining it is instant.
    bool Finished() const;
    // True when nothing waits and nothing runs.
    bool Idle() const;

private:
    void Run();

    FacadeControl& facade_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Command> pending_;
    bool stopping_ = false;
    bool running_command_ = false;
    bool finished_ = false;
    std::thread worker_;
};

}  // namespace corvane::live
