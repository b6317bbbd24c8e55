// The background refresh of the client: a pass at once, then one every
// interval (the interval may change after each pass), measured on a
// `platform::Clock`. The thread looks at its stop flag every `step_ms` of
// real time, so `stop` returns within about one step plus a running pass.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"

namespace halvex::link {

class RefreshThread {
public:
    // Runs one pass and returns the interval until the next one (ms).
    using Pass = std::function<uint32_t()>;

    RefreshThread() = default;
    ~RefreshThread() { stop(); }
    RefreshThread(const RefreshThread&) = delete;
    RefreshThread& operator=(const RefreshThread&) = delete;

    // False when it runs already, or when the system refused the thread.
    bool start(Pass pass, platform::Clock& clock, uint32_t step_ms);
    // Stops and joins; true when it was running.
    bool stop();
    bool running() const { return thread_.joinable(); }
    uint64_t passes() const { return passes_.load(); }

private:
    void loop(platform::Clock& clock, uint32_t step_ms);

    Pass pass_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_requested_ = false;
    std::atomic<uint64_t> passes_{0};
    std::thread thread_;
};

}  // namespace halvex::link
