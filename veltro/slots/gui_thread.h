// Running a piece of work on the GUI thread from any thread: directly when
// the caller is the GUI thread, else as a blocking queued call (the caller
// must be a thread that may wait: never a decode or network thread, and
// never while holding a lock the GUI thread takes).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>

namespace veltro {

template <typename Work>
auto run_on_gui(QObject* context, Work&& work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    if (QThread::currentThread() == context->thread()) return work();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(context, std::forward<Work>(work), Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            context, [&] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

}  // namespace veltro
