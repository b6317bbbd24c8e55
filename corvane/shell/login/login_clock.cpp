/*
 * Hands each wait to a single-shot QTimer tied to its context object.
 */
#include "corvane/shell/login/login_clock.h"

#include <QTimer>

namespace corvane::shell {

void TimerLoginClock::After(int delay_ms, QObject* context, std::function<void()> work) {
    QTimer::singleShot(delay_ms, context, std::move(work));
}

}  // namespace corvane::shell
