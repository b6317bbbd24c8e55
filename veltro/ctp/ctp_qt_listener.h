// A ZkEventListener that hands the library's events to a QObject's thread.
//
// Each post becomes a CtpEventMessage queued with QCoreApplication::postEvent,
// so the target handles it in its own thread's event loop, whichever library
// thread produced it. The event owns a NOTIFY record until the handler takes
// it; a record whose event is never handled (the target went away) is freed
// with the event.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>

#include "zandor/zandor_ctp.h"
#include "zandor/zandor_listener.h"

namespace veltro {

class CtpEventMessage final : public QEvent {
public:
    static QEvent::Type type();

    CtpEventMessage(uint32_t message, int32_t code, void* object);
    ~CtpEventMessage() override;

    uint32_t message() const { return message_; }
    int32_t code() const { return code_; }
    // The connection (events) or the NOTIFY record (codes 1 to 4 and 7).
    void* object() const { return object_; }
    bool is_notify_record() const;
    // Takes the NOTIFY record: the caller frees it with
    // ZKH_DefaultNotifyMessageHandler.
    void* take_record();

private:
    uint32_t message_;
    int32_t code_;
    void* object_;
    bool owns_record_;
};

// The target must outlive the listener's registration: unset the listener
// (ZKH_SetEventListener(0, nullptr)) before deleting the target.
class CtpQtListener final : public ZkEventListener {
public:
    explicit CtpQtListener(QObject* target) : target_(target) {}
    void post(uint32_t message, int32_t code, void* object) override;

private:
    QPointer<QObject> target_;
};

}  // namespace veltro
