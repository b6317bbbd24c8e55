#include "platform/ui/mailbox.h"

#include <QThread>
#include <utility>

namespace platform::ui {

void Mailbox::open(QObject* target) {
    close();
    if (target == nullptr) return;
    std::lock_guard lock(mutex_);
    target_ = target;
    // Direct: the mailbox closes inside the object's destruction, before
    // Qt drops the events still queued to it.
    destroyed_ = QObject::connect(
        target, &QObject::destroyed, target,
        [this] {
            std::lock_guard inner(mutex_);
            target_ = nullptr;
        },
        Qt::DirectConnection);
}

void Mailbox::close() {
    QMetaObject::Connection connection;
    {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
        connection = std::exchange(destroyed_, {});
    }
    if (connection) QObject::disconnect(connection);
}

bool Mailbox::is_open() const {
    std::lock_guard lock(mutex_);
    return target_ != nullptr;
}

bool Mailbox::post(Message message, int64_t wparam, int64_t lparam, QVariant value) {
    std::lock_guard lock(mutex_);
    if (target_ == nullptr) return false;
    ui::post(target_, message, wparam, lparam, std::move(value));
    return true;
}

bool Mailbox::send_notify(Message message, int64_t wparam, int64_t lparam, QVariant value) {
    QObject* target = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (target_ == nullptr) return false;
        if (target_->thread() != QThread::currentThread()) {
            ui::post(target_, message, wparam, lparam, std::move(value));
            return true;
        }
        target = target_;
    }
    // On the target's own thread it cannot go away while its handler runs.
    ui::send_notify(target, message, wparam, lparam, std::move(value));
    return true;
}

}  // namespace platform::ui
