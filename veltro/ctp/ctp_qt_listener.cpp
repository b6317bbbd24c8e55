/*
 * Wraps library events in Qt events and posts them to the target. A notification record travels as
 * an owned pointer: the event's destructor frees it through the library's default handler unless
 * take_record came first. Other objects are passed on without ownership.
 */
#include "veltro/ctp/ctp_qt_listener.h"

#include <QCoreApplication>
#include <memory>

namespace veltro {

namespace {
bool notify_kind(int32_t code) {
    return (code >= kCtpNotifyAlarm && code <= kCtpNotifyLogout) || code == kCtpNotifyText;
}
}  // namespace

QEvent::Type CtpEventMessage::type() {
    // The static registers one type number for the whole process, even when several threads ask
    // first.
    static const int registered = QEvent::registerEventType();
    return static_cast<QEvent::Type>(registered);
}

CtpEventMessage::CtpEventMessage(uint32_t message, int32_t code, void* object)
    : QEvent(type()),
      message_(message),
      code_(code),
      object_(object),
      owns_record_(notify_kind(code) && object != nullptr) {}

CtpEventMessage::~CtpEventMessage() {
    if (owns_record_) ZKH_DefaultNotifyMessageHandler(static_cast<uint32_t>(code_), object_);
}

bool CtpEventMessage::is_notify_record() const {
    return notify_kind(code_);
}

void* CtpEventMessage::take_record() {
    owns_record_ = false;
    return object_;
}

void CtpQtListener::post(uint32_t message, int32_t code, void* object) {
    QObject* target = target_.data();
    // Without a target no event will carry the record, so it is freed here.
    if (!target) {
        if (notify_kind(code) && object) {
            ZKH_DefaultNotifyMessageHandler(static_cast<uint32_t>(code), object);
        }
        return;
    }
    // postEvent takes ownership of the event.
    auto event = std::make_unique<CtpEventMessage>(message, code, object);
    QCoreApplication::postEvent(target, event.release());
}

}  // namespace veltro
