// The short-lived workers of a pane: device calls that may block run here,
// never on the GUI thread. The pane owns them; finished ones are joined at
// the next start, the rest when the pane goes (a worker's device call ends
// within the device's own time-outs).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace veltro {

class PaneWorkers {
public:
    PaneWorkers() = default;
    ~PaneWorkers();
    PaneWorkers(const PaneWorkers&) = delete;
    PaneWorkers& operator=(const PaneWorkers&) = delete;

    // Starts `job` on a new worker (owner's thread only).
    void Run(std::function<void()> job);
    // Workers not yet joined.
    size_t Count() const { return workers_.size(); }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void JoinFinished();

    std::vector<Worker> workers_;
};

}  // namespace veltro
