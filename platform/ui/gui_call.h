// Running a piece of work on the thread that owns an object.
//
// Members of a control may be called from any thread, but widgets live on
// the GUI thread: the part of a member that touches a widget runs there.
// From the owning thread the work runs at once; from another thread it is a
// blocking queued call: the caller waits until the owning thread's event
// loop has run it. Only threads that may wait for the GUI thread call this
// (a caller of a control member); a decode, network or present thread posts
// instead (messages.h). The owning thread must be running its event loop.
#pragma once

#include <QObject>
#include <functional>
#include <type_traits>
#include <utility>

namespace platform::ui {

// Runs `work` on the thread of `context` and returns when it has run. Does
// nothing when `context` is null or is destroyed before the work ran.
void run_on_thread_of(QObject* context, const std::function<void()>& work);

// The same, with the work's result (a default value when it did not run).
template <typename Work>
auto call_on_thread_of(QObject* context, Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        run_on_thread_of(context, std::function<void()>(std::forward<Work>(work)));
    } else {
        Result result{};
        run_on_thread_of(context, [&] { result = work(); });
        return result;
    }
}

}  // namespace platform::ui
