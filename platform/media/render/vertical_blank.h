// Vertical-blank sources: what the present thread waits on once per pass so
// that every window of the pass is updated between two screen refreshes.
//
// Contract of a source (the present thread is its only waiter):
// - `WaitForVerticalBlank` runs on the present thread. It blocks until the
//   next vertical blank begins and returns true, or returns false at once
//   (without a blank) while the source is cancelled. It never waits for the
//   GUI thread.
// - `Cancel` may come from any thread: the wait in progress and every later
//   one return false until `Resume`. The owner of the present thread cancels
//   before joining it, so a stop never waits for a refresh.
// - `Resume` may come from any thread; the owner calls it before starting
//   the present thread again.
//
// Two sources: `ClockVerticalBlank` ticks at the screen's refresh rate on the
// steady clock (Qt gives widgets no access to the display's real blank);
// `ManualVerticalBlank` ticks when a test says so.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform::render {

class VerticalBlankSource {
public:
    virtual ~VerticalBlankSource() = default;
    virtual bool WaitForVerticalBlank() = 0;
    virtual void Cancel() = 0;
    virtual void Resume() = 0;
};

// Refresh rate used when no screen tells one.
inline constexpr double kDefaultRefreshRateHz = 60.0;

// Blanks at multiples of the refresh interval from the source's creation.
class ClockVerticalBlank final : public VerticalBlankSource {
public:
    explicit ClockVerticalBlank(double refresh_rate_hz = kDefaultRefreshRateHz);
    bool WaitForVerticalBlank() override;
    void Cancel() override;
    void Resume() override;

private:
    using Clock = std::chrono::steady_clock;
    const Clock::duration interval_;
    const Clock::time_point origin_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
};

// A blank per `Tick`. Like a display's blank, a tick that comes while the
// present thread is not waiting passes unseen: tests tick once `Waiting()`
// is true.
class ManualVerticalBlank final : public VerticalBlankSource {
public:
    bool WaitForVerticalBlank() override;
    void Cancel() override;
    void Resume() override;

    void Tick();
    // True while the present thread is blocked in WaitForVerticalBlank.
    bool Waiting() const;
    // Blanks the present thread has consumed.
    uint64_t Consumed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t ticks_ = 0;
    uint64_t consumed_ = 0;
    bool waiting_ = false;
    bool cancelled_ = false;
};

// The primary screen's refresh rate when called on the GUI thread of a
// running application, else kDefaultRefreshRateHz.
double screen_refresh_rate_hz();

}  // namespace platform::render
