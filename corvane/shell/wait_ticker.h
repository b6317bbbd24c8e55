// The clock of the wait box: calls a function at a fixed interval until
// stopped. The box runs on a Qt timer; tests put a manual one in place and
// step it, so a box's running time is checked without waiting for it.
//
// Contract: Start may be called again (it restarts); Stop is idempotent; the
// tick function runs on the thread that owns the box and is never called
// after Stop or after the ticker is destroyed.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

namespace corvane::shell {

class WaitTicker {
public:
    virtual ~WaitTicker() = default;
    virtual void Start(int interval_ms, std::function<void()> tick) = 0;
    virtual void Stop() = 0;
};

// The real clock: a QTimer on the calling thread.
class QtWaitTicker final : public WaitTicker {
public:
    void Start(int interval_ms, std::function<void()> tick) override;
    void Stop() override;

private:
    QTimer timer_;
    std::function<void()> tick_;
};

// A clock the test steps: `Advance` runs every tick whose time has come.
class ManualWaitTicker final : public WaitTicker {
public:
    void Start(int interval_ms, std::function<void()> tick) override;
    void Stop() override;
    // Moves virtual time on by `ms`, ticking on the way.
    void Advance(int64_t ms);
    int64_t NowMs() const { return now_ms_; }
    bool Running() const { return running_; }

private:
    int interval_ms_ = 0;
    int64_t now_ms_ = 0;
    int64_t next_tick_ms_ = 0;
    bool running_ = false;
    std::function<void()> tick_;
};

// Makes the ticker of each new wait box (the Qt one unless a test set one).
using WaitTickerFactory = std::function<std::unique_ptr<WaitTicker>()>;
void SetWaitTickerFactory(WaitTickerFactory factory);
std::unique_ptr<WaitTicker> MakeWaitTicker();

}  // namespace corvane::shell
