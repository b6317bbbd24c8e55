// How long the GUI thread stopped answering: a 10 ms timer on that thread
// notes the longest gap between two of its ticks, less the interval. A GUI
// thread that sleeps or waits on a worker shows as a long gap.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>

namespace test_support {

class GuiStallWatch final : public QObject {
public:
    static constexpr int kTickMs = 10;

    // Starts ticking on the calling (GUI) thread.
    GuiStallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        Restart();
    }

    // Forgets what was seen so far.
    void Restart() {
        longest_ms_ = 0;
        ticks_ = 0;
        last_ = Clock::now();
        timer_.start();
    }

    // The longest stall since the last restart, in milliseconds.
    int64_t longest_stall_ms() const {
        const int64_t now_gap = Gap(Clock::now());
        return std::max(longest_ms_, now_gap);
    }
    // Ticks seen (proof that the watch ran at all).
    uint64_t ticks() const { return ticks_; }

private:
    using Clock = std::chrono::steady_clock;

    int64_t Gap(Clock::time_point now) const {
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count();
        return ms > kTickMs ? ms - kTickMs : 0;
    }

    void Tick() {
        const Clock::time_point now = Clock::now();
        longest_ms_ = std::max(longest_ms_, Gap(now));
        last_ = now;
        ++ticks_;
    }

    QTimer timer_;
    Clock::time_point last_;
    int64_t longest_ms_ = 0;
    uint64_t ticks_ = 0;
};

}  // namespace test_support
