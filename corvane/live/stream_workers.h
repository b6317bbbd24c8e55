// The tool strip's stream changes: one short-lived worker per stream item
// (main, sub, third) calling the facade's SetFBL. A second choice of an item
// whose worker still runs is ignored.
#pragma once

#include <array>
#include <atomic>
#include <thread>

#include "corvane/live/facade_control.h"

namespace corvane::live {

inline constexpr int kStreamItems = 3;

class StreamWorkers {
public:
    explicit StreamWorkers(FacadeControl& facade) : facade_(facade) {}
    // Joins the workers (each is one facade call).
    ~StreamWorkers();
    StreamWorkers(const StreamWorkers&) = delete;
    StreamWorkers& operator=(const StreamWorkers&) = delete;

    // Starts the worker of stream `item` (0 to 2); false when it still runs
    // or the system refused the thread.
    bool Start(int item);
    bool Running(int item) const { return running_[static_cast<size_t>(item)].load(); }
    // True when no worker runs.
    bool AllDone() const;

private:
    FacadeControl& facade_;
    std::array<std::thread, kStreamItems> threads_;
    std::array<std::atomic<bool>, kStreamItems> running_{};
};

}  // namespace corvane::live
