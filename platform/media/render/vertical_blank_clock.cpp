/*
 * Simulates a screen's refresh with a steady-clock grid and looks up the rate to run it at. Each
 * wait computes the next grid point afresh from the fixed origin, so late wake-ups do not add up
 * to drift. Cancel and Resume share one flag with the wait, under the mutex.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include "platform/media/render/vertical_blank.h"

namespace platform::render {

namespace {

// Rates outside this range are a screen reporting nonsense.
constexpr double kMinRefreshRateHz = 20.0;
constexpr double kMaxRefreshRateHz = 500.0;

}  // namespace

// A NaN fails both comparisons as well and so gets the default rate; the interval can never be
// zero, which the division in the wait relies on.
ClockVerticalBlank::ClockVerticalBlank(double refresh_rate_hz)
    : interval_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
          1.0 / (refresh_rate_hz >= kMinRefreshRateHz && refresh_rate_hz <= kMaxRefreshRateHz
                     ? refresh_rate_hz
                     : kDefaultRefreshRateHz)))),
      origin_(Clock::now()) {}

bool ClockVerticalBlank::WaitForVerticalBlank() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto elapsed = Clock::now() - origin_;
    // The division drops the fraction, so the result is always later than now and missed blanks
    // are skipped. At 60 Hz, 40 ms after the origin gives 2 + 1, the blank at about 50 ms.
    const auto next = origin_ + (elapsed / interval_ + 1) * interval_;
    // The predicate is checked before sleeping, so a source already cancelled returns at once, and
    // spurious wake-ups go back to waiting.
    wake_.wait_until(lock, next, [&] { return cancelled_; });
    return !cancelled_;
}

void ClockVerticalBlank::Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    wake_.notify_all();
}

void ClockVerticalBlank::Resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = false;
}

double screen_refresh_rate_hz() {
    QCoreApplication* app = QCoreApplication::instance();
    // The thread is compared before any screen is touched, as Qt's screen objects belong to the
    // GUI thread.
    if (!app || QThread::currentThread() != app->thread() || !qobject_cast<QGuiApplication*>(app))
        return kDefaultRefreshRateHz;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return kDefaultRefreshRateHz;
    const double rate = screen->refreshRate();
    return rate >= kMinRefreshRateHz && rate <= kMaxRefreshRateHz ? rate : kDefaultRefreshRateHz;
}

}  // namespace platform::render
