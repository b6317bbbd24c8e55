// Millisecond clocks.
//
// The system counts time as a wrapping unsigned 32-bit millisecond tick (it
// wraps after about 49.7 days). Compare ticks only by difference:
// `tick_elapsed(start, now)` is correct across the wrap.
//
// Protocol cores take a `Clock&` so that tests can drive them on virtual time
// with a `ManualClock`; production code passes `SystemClock::instance()`.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// Monotonic milliseconds since an arbitrary origin, truncated to 32 bits.
uint32_t tick_ms();

// Milliseconds from `start` to `now` on the wrapping tick.
inline uint32_t tick_elapsed(uint32_t start, uint32_t now) { return now - start; }

// True when tick `a` lies before tick `b` (less than half the range apart).
inline bool tick_before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

void sleep_ms(uint32_t ms);

// Contract: `now_ms` is monotonic on the wrapping tick and may be called from
// any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t now_ms() const = 0;
};

class SystemClock final : public Clock {
public:
    uint32_t now_ms() const override { return tick_ms(); }
    static SystemClock& instance();
};

// A clock that moves only when told to; for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(uint32_t start_ms = 0) : now_(start_ms) {}
    uint32_t now_ms() const override { return now_.load(std::memory_order_acquire); }
    void advance(uint32_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }
    void set(uint32_t ms) { now_.store(ms, std::memory_order_release); }

private:
    std::atomic<uint32_t> now_;
};

}  // namespace platform
