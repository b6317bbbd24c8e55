// Waiting in a test for a condition that another thread or process brings
// about, with a deadline instead of a fixed sleep.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/clock.h"

namespace test_support {

// Looks at `done` every millisecond until it holds (true) or `timeout_ms`
// has passed (the result of one last look). The default is a limit only a
// condition that never comes reaches: a busy machine can hold a peer, a
// worker or the test's own thread for seconds. A wait that is meant to run
// out gives its own, short, limit.
inline constexpr uint32_t kWaitLimitMs = 120000;

inline bool wait_until(const std::function<bool()>& done, uint32_t timeout_ms = kWaitLimitMs) {
    const uint32_t start = platform::tick_ms();
    while (!done()) {
        if (platform::tick_elapsed(start, platform::tick_ms()) > timeout_ms) return done();
        platform::sleep_ms(1);
    }
    return true;
}

}  // namespace test_support
