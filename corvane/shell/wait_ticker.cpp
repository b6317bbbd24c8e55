/*
 * Calls a tick function from a Qt timer or from virtual time moved by hand, with a replaceable
 * factory choosing the clock for new boxes.
 */
#include "corvane/shell/wait_ticker.h"

#include <mutex>

namespace corvane::shell {

void QtWaitTicker::Start(int interval_ms, std::function<void()> tick) {
    tick_ = std::move(tick);
    // Without this, a second Start would add a connection and each time-out would tick twice.
    timer_.disconnect();
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (tick_) tick_();
    });
    timer_.start(interval_ms);
}

void QtWaitTicker::Stop() {
    timer_.stop();
}

void ManualWaitTicker::Start(int interval_ms, std::function<void()> tick) {
    interval_ms_ = interval_ms;
    tick_ = std::move(tick);
    next_tick_ms_ = now_ms_ + interval_ms;
    // An interval of 0 would keep Advance looping for ever, so such a clock does not run.
    running_ = interval_ms > 0;
}

void ManualWaitTicker::Stop() {
    running_ = false;
}

void ManualWaitTicker::Advance(int64_t ms) {
    const int64_t until = now_ms_ + ms;
    // With an interval of 80 from time 0, Advance(200) ticks at 80 and 160 and leaves the next at
    // 240. running_ is read again each turn, so a tick that calls Stop ends the loop.
    while (running_ && next_tick_ms_ <= until) {
        now_ms_ = next_tick_ms_;
        next_tick_ms_ += interval_ms_;
        tick_();
    }
    now_ms_ = until;
}

namespace {
std::mutex factory_mutex;
WaitTickerFactory& factory() {
    static WaitTickerFactory f;
    return f;
}
}  // namespace

void SetWaitTickerFactory(WaitTickerFactory replacement) {
    std::lock_guard lock(factory_mutex);
    factory() = std::move(replacement);
}

std::unique_ptr<WaitTicker> MakeWaitTicker() {
    std::lock_guard lock(factory_mutex);
    // The factory runs under the mutex, so it must not call back into these two functions.
    if (factory()) return factory()();
    return std::make_unique<QtWaitTicker>();
}

}  // namespace corvane::shell
