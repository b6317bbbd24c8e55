/*
 * Reads the steady clock as a 32-bit tick and sleeps the calling thread.
 */
#include "platform/base/clock.h"

#include <chrono>
#include <thread>

namespace platform {

uint32_t tick_ms() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits: 4294967301 ms gives tick 5.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

}  // namespace platform
