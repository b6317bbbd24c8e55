/*
 * Carries numbered messages as Qt events of one registered type. A queued event lives on the heap
 * and passes to Qt, while a directly sent one lives on the sender's stack, where the handler's
 * result can be read back. Receivers recover the typed event through as_message.
 */
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

#include "platform/ui/gui_call.h"

namespace platform::ui {

QEvent::Type message_event_type() {
    // Registered on the first call only; creating and recognising events both depend on this one
    // number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

MessageEvent::MessageEvent(Message message, int64_t wparam, int64_t lparam, QVariant value)
    : QEvent(message_event_type()),
      message_(message),
      wparam_(wparam),
      lparam_(lparam),
      value_(std::move(value)) {}

const MessageEvent* as_message(const QEvent* event) {
    if (event == nullptr || event->type() != message_event_type()) return nullptr;
    return static_cast<const MessageEvent*>(event);
}

MessageEvent* as_message(QEvent* event) {
    if (event == nullptr || event->type() != message_event_type()) return nullptr;
    return static_cast<MessageEvent*>(event);
}

void post(QObject* target, Message message, int64_t wparam, int64_t lparam, QVariant value) {
    if (target == nullptr) return;
    // postEvent takes ownership and deletes the event after delivery, so it must come from the
    // heap.
    QCoreApplication::postEvent(target,
                                new MessageEvent(message, wparam, lparam, std::move(value)));
}

int64_t send(QObject* target, Message message, int64_t wparam, int64_t lparam, QVariant value) {
    if (target == nullptr) return 0;
    int64_t result = 0;
    // The lambda refers to this frame's locals, so the call must not return before it has run.
    run_on_thread_of(target, [&] {
        MessageEvent event(message, wparam, lparam, std::move(value));
        QCoreApplication::sendEvent(target, &event);
        result = event.result();
    });
    return result;
}

void send_notify(QObject* target, Message message, int64_t wparam, int64_t lparam, QVariant value) {
    if (target == nullptr) return;
    if (target->thread() == QThread::currentThread()) {
        MessageEvent event(message, wparam, lparam, std::move(value));
        QCoreApplication::sendEvent(target, &event);
        return;
    }
    post(target, message, wparam, lparam, std::move(value));
}

}  // namespace platform::ui
