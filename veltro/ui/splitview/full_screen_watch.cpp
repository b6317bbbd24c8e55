#include "veltro/ui/splitview/full_screen_watch.h"

#include <QEvent>

namespace veltro {

FullScreenWatch::FullScreenWatch(std::function<void()> leave) : leave_(std::move(leave)) {}

FullScreenWatch::~FullScreenWatch() {
    Stop();
}

void FullScreenWatch::Start(QWidget& window, QWidget* owner, QWidget* home) {
    Stop();
    window_ = &window;
    owner_ = owner;
    home_ = home;
    home_gone_ = false;
    window.installEventFilter(this);
    if (owner == nullptr) return;
    owner->installEventFilter(this);
    // The owner's destroyed() comes before it deletes its children.
    owner_gone_ = connect(owner, &QObject::destroyed, this, &FullScreenWatch::OwnerGone);
}

void FullScreenWatch::OwnerGone(QObject* owner) {
    if (home_ && home_->window() != owner) {
        leave_();
        return;
    }
    // The place goes too. The owner has begun to take itself apart (its
    // focus chain first), so nothing may come back into it now.
    home_gone_ = true;
    QWidget* window = window_;
    Stop();
    if (window == nullptr) return;
    window->hide();
    window->setParent(nullptr, window->windowFlags());
}

void FullScreenWatch::Stop() {
    if (window_) window_->removeEventFilter(this);
    if (owner_) owner_->removeEventFilter(this);
    disconnect(owner_gone_);
    window_ = nullptr;
    owner_ = nullptr;
}

bool FullScreenWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            LeaveLater();
            return true;
        }
        if (event->type() == QEvent::WindowBlocked) LeaveLater();
    } else if (watched == owner_ && event->type() == QEvent::WindowStateChange) {
        LeaveLater();
    }
    return false;
}

void FullScreenWatch::LeaveLater() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (window_) leave_();
        },
        Qt::QueuedConnection);
}

}  // namespace veltro
