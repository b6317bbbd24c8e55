// An address for messages to an object that may go away while other threads
// still hold the address (a window that a device's event callback or a
// firmware thread reports to).
//
// The owner opens the mailbox on its object and closes it at the start of
// its destruction (the mailbox also closes itself when the object is
// destroyed). Posting to a closed mailbox does nothing and says so, as
// posting to a window that no longer exists fails. Every member may be
// called from any thread.
#pragma once

#include <QObject>
#include <QVariant>
#include <cstdint>
#include <mutex>

#include "platform/ui/messages.h"

namespace platform::ui {

class Mailbox {
public:
    Mailbox() = default;
    explicit Mailbox(QObject* target) { open(target); }
    ~Mailbox() { close(); }
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    void open(QObject* target);
    void close();
    bool is_open() const;

    // False when the mailbox is closed (nothing was queued).
    bool post(Message message, int64_t wparam = 0, int64_t lparam = 0, QVariant value = {});
    // Handled at once on the target's thread, queued from any other thread.
    bool send_notify(Message message, int64_t wparam = 0, int64_t lparam = 0, QVariant value = {});

private:
    mutable std::mutex mutex_;
    QObject* target_ = nullptr;
    QMetaObject::Connection destroyed_;
};

}  // namespace platform::ui
