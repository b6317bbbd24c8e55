#include "platform/ui/gui_call.h"

#include <QMetaObject>
#include <QThread>

namespace platform::ui {

void run_on_thread_of(QObject* context, const std::function<void()>& work) {
    if (context == nullptr || !work) return;
    if (context->thread() == QThread::currentThread()) {
        work();
        return;
    }
    // A blocking queued call returns once the owning thread has run the
    // functor, or has dropped it because the context went away.
    QMetaObject::invokeMethod(
        context, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

}  // namespace platform::ui
