// When to send a keep-alive and when the link counts as lost, on the wrapping
// millisecond tick; no I/O, so it runs on a manual clock in tests.
//
// A keep-alive goes out when more than the interval (25 s) has passed since
// the last one. From then on it is pending until the peer's keep-alive comes
// back; while it is pending, a silence of the loss time (5 s, no byte at all
// received) ends the link. Any byte received restarts the silence.
#pragma once

#include <cstdint>

namespace halvex::conn {

class KeepAlive {
public:
    static constexpr uint32_t kIntervalMs = 25000;
    static constexpr uint32_t kLossMs = 5000;

    explicit KeepAlive(uint32_t now_ms, uint32_t interval_ms = kIntervalMs,
                       uint32_t loss_ms = kLossMs)
        : interval_ms_(interval_ms), loss_ms_(loss_ms), last_sent_(now_ms), quiet_since_(now_ms) {}

    bool due(uint32_t now_ms) const { return now_ms - last_sent_ > interval_ms_; }
    void sent(uint32_t now_ms) {
        last_sent_ = now_ms;
        quiet_since_ = now_ms;
        pending_ = true;
    }
    void bytes_received(uint32_t now_ms) { quiet_since_ = now_ms; }
    void answered() { pending_ = false; }
    bool pending() const { return pending_; }
    bool lost(uint32_t now_ms) const { return pending_ && now_ms - quiet_since_ >= loss_ms_; }

private:
    uint32_t interval_ms_;
    uint32_t loss_ms_;
    uint32_t last_sent_;
    uint32_t quiet_since_;
    bool pending_ = false;
};

}  // namespace halvex::conn
