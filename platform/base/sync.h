// Events with the semantics of the system's kernel events.
//
// An auto-reset event releases exactly one waiter per `set()` and is cleared
// by the wait that consumes it; a manual-reset event stays set, releasing
// every waiter, until `reset()`. Waits take a millisecond limit; `kInfinite`
// waits forever. All members may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class ResetMode { kAuto, kManual };

class Event {
public:
    explicit Event(ResetMode mode, bool initially_set = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // True when the event was (and, for auto-reset, has now been consumed)
    // set within `timeout_ms`.
    bool wait(uint32_t timeout_ms = kInfinite);
    bool is_set() const;

    // Waits until any of `events` is set; returns its index, or -1 on time-out.
    // When several are set, the lowest index wins (as WaitForMultipleObjects).
    static int wait_any(std::initializer_list<Event*> events, uint32_t timeout_ms);
    static int wait_any(const std::vector<Event*>& events, uint32_t timeout_ms);

private:
    struct Waiter;
    bool try_take_locked();
    void add_waiter(Waiter* w);
    void remove_waiter(Waiter* w);

    const ResetMode mode_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signaled_;
    std::vector<Waiter*> waiters_;
};

}  // namespace platform
