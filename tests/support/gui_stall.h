// How long the GUI thread stopped answering: a 10 ms timer on that thread
// notes the longest gap between two of its ticks, less the interval. A GUI
// thread that sleeps or waits on a worker shows as a long gap.
//
// On a busy machine (a sanitizer build, tests side by side) the GUI thread's
// own work also takes long, and it waits for a processor now and then; both
// show as gaps too. The kernel counts, per thread, the time on a processor
// and the time waiting for one (/proc/thread-self/schedstat), so
// `longest_wait_ms` gives the longest time within one gap that the GUI
// thread was neither working nor ready to work: it slept, or waited on a
// disk, a lock or another thread. That is the fault a GUI thread must never
// have, whatever the machine's load.
//
// A test bounds only the wait, and only by what a real block reaches: even a
// GUI thread that never blocks waits now and then (for a lock that a worker
// holds while that worker waits for a processor, for a page read back in),
// about 100 ms at most with every processor busy. So the test makes the
// block it looks for last well beyond kWaitBoundMs (a peer that holds its
// reply kBlockMs, a server that never answers) and holds longest_wait_ms()
// below kWaitBoundMs. How long the GUI thread stalls, its own work included,
// is a figure of the benchmarks (bench/).
#pragma once

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace test_support {

class GuiStallWatch final : public QObject {
public:
    static constexpr int kTickMs = 10;
    static constexpr int64_t kWaitBoundMs = 1000;
    static constexpr int64_t kBlockMs = 2 * kWaitBoundMs;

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
        longest_wait_ms_ = 0;
        ticks_ = 0;
        last_ = Clock::now();
        last_sched_ = ReadSchedStat();
        timer_.start();
    }

    // The longest stall since the last restart, in milliseconds.
    int64_t longest_stall_ms() const {
        const int64_t now_gap = Gap(Clock::now());
        return std::max(longest_ms_, now_gap);
    }
    // The longest time of a stall that the GUI thread spent waiting on
    // something other than a processor (the whole stall where the kernel
    // does not count per thread).
    int64_t longest_wait_ms() const { return longest_wait_ms_; }
    // Ticks seen (proof that the watch ran at all).
    uint64_t ticks() const { return ticks_; }

private:
    using Clock = std::chrono::steady_clock;
    struct SchedStat {
        int64_t run_ns = 0;   // on a processor
        int64_t wait_ns = 0;  // ready, waiting for one
    };

    static std::optional<SchedStat> ReadSchedStat() {
        std::FILE* file = std::fopen("/proc/thread-self/schedstat", "re");
        if (!file) return std::nullopt;
        long long run = 0;
        long long wait = 0;
        const bool ok = std::fscanf(file, "%lld %lld", &run, &wait) == 2;
        std::fclose(file);
        if (!ok) return std::nullopt;
        return SchedStat{run, wait};
    }

    int64_t Gap(Clock::time_point now) const {
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count();
        return ms > kTickMs ? ms - kTickMs : 0;
    }

    void Tick() {
        const Clock::time_point now = Clock::now();
        const std::optional<SchedStat> sched = ReadSchedStat();
        const int64_t gap = Gap(now);
        longest_ms_ = std::max(longest_ms_, gap);
        int64_t wait = gap;
        if (sched && last_sched_) {
            const int64_t wall_ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count();
            const int64_t busy_ns =
                (sched->run_ns - last_sched_->run_ns) + (sched->wait_ns - last_sched_->wait_ns);
            // The timer's own interval is the one wait that belongs there.
            wait = std::max<int64_t>(0, (wall_ns - busy_ns) / 1000000 - kTickMs);
        }
        longest_wait_ms_ = std::max(longest_wait_ms_, wait);
        last_ = now;
        last_sched_ = sched;
        ++ticks_;
    }

    QTimer timer_;
    Clock::time_point last_;
    std::optional<SchedStat> last_sched_;
    int64_t longest_ms_ = 0;
    int64_t longest_wait_ms_ = 0;
    uint64_t ticks_ = 0;
};

}  // namespace test_support
