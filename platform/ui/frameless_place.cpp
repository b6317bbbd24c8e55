/*
 * Stores a window's position when shown and sets it again on the first activation after that.
 */
#include "platform/ui/frameless_place.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace platform::ui {

void FramelessPlace::Shown(const QWidget& window) {
    place_ = window.pos();
    confirmed_ = false;
}

void FramelessPlace::Event(QWidget& window, const QEvent& event) {
    if (event.type() != QEvent::WindowActivate || confirmed_) return;
    // Later activations must not undo a move made since.
    confirmed_ = true;
    if (QWindow* handle = window.windowHandle()) handle->setPosition(place_);
}

}  // namespace platform::ui
