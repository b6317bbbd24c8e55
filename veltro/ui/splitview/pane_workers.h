// The short-lived workers of a pane: device calls that may block run here,
// never on the GUI thread. The pane owns them; finished ones are joined at
// the next start, the rest when the pane goes (a worker's device call ends
// within the device's own time-outs).
//
// A job the system refuses a thread waits, in order, and is tried again on
// the owner's thread a moment later; jobs still waiting when the pane goes
// are dropped.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QObject;

namespace veltro {

class PaneWorkers {
public:
    // `owner` (the pane) times the retries of refused jobs; it outlives this.
    explicit PaneWorkers(QObject* owner) : owner_(owner) {}
    ~PaneWorkers();
    PaneWorkers(const PaneWorkers&) = delete;
    PaneWorkers& operator=(const PaneWorkers&) = delete;

    // Starts `job` on a new worker, or queues it behind jobs still waiting
    // for a thread (owner's thread only).
    void Run(std::function<void()> job);
    // Workers not yet joined.
    size_t Count() const { return workers_.size(); }
    // Jobs waiting for a thread.
    size_t Waiting() const { return waiting_.size(); }

    static constexpr int kRetryMs = 250;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void JoinFinished();
    // Starts the waiting jobs in order until one is refused.
    void StartWaiting();

    QObject* owner_;
    std::vector<Worker> workers_;
    std::deque<std::function<void()>> waiting_;
    bool retry_planned_ = false;
};

}  // namespace veltro
