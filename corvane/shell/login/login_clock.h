// The login dialog's waits (3 s, then polls of 500 ms) as timers on the GUI
// thread. Tests put a clock of their own in place and step it, so the
// schedule is checked without waiting for it.
#pragma once

#include <QObject>
#include <functional>

namespace corvane::shell {

class LoginClock {
public:
    virtual ~LoginClock() = default;
    // Runs `work` on `context`'s thread after `delay_ms`, unless `context`
    // has gone by then.
    virtual void After(int delay_ms, QObject* context, std::function<void()> work) = 0;
};

// Single-shot QTimers.
class TimerLoginClock final : public LoginClock {
public:
    void After(int delay_ms, QObject* context, std::function<void()> work) override;
};

}  // namespace corvane::shell
