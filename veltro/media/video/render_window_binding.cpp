/*
 * Connects a pane widget to its render target by watching the widget's events. Bind creates the
 * target and a binding parented to the widget, and the constructor installs the filter and sends
 * the first rectangle. From then on eventFilter handles the pane's events, locking the weak target
 * reference for each one. Returning true keeps an event from the widget; returning false lets the
 * widget handle it as well.
 */
#include "veltro/media/video/render_window_binding.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include "platform/media/render/front_paint.h"
#include "platform/media/render/render_events.h"

namespace veltro {

using platform::render::CDDrawRenderTarget;
using platform::render::SurfaceMode;

std::shared_ptr<CDDrawRenderTarget> RenderWindowBinding::Bind(QWidget* window) {
    // The caller must keep the returned pointer, since the binding holds only a weak reference. A
    // null window gives a null target.
    if (!window) return nullptr;
    // The screen decides the surface mode of targets that prefer none.
    if (const QScreen* screen = window->screen()) {
        CDDrawRenderTarget::SetScreenSurfaceMode(screen->depth() == 16 ? SurfaceMode::kRgb565
                                                                       : SurfaceMode::kRgb32);
    }
    auto target = std::make_shared<CDDrawRenderTarget>(window);
    new RenderWindowBinding(window, target);  // a child of the window
    return target;
}

RenderWindowBinding::RenderWindowBinding(QWidget* window,
                                         std::shared_ptr<CDDrawRenderTarget> target)
    : QObject(window), window_(window), target_(target) {
    window->installEventFilter(this);
    // A pane moves on the screen when its top-level window moves; the
    // present rectangle is in screen coordinates.
    if (QWidget* top = window->window(); top != window) top->installEventFilter(this);
    PushWindowRect();
}

RenderWindowBinding::~RenderWindowBinding() {
    // Destroyed with the window (or after the target let go): the target
    // must never post to the window again.
    if (auto target = target_.lock()) target->DetachWindow();
}

void RenderWindowBinding::PushWindowRect() {
    if (auto target = target_.lock())
        target->SetWindowRect(QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size()));
}

bool RenderWindowBinding::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // These events come from the top-level window, so they must not be painted or handled as the
    // pane's own.
    if (watched != window_) {
        if (type == QEvent::Move) PushWindowRect();
        return false;
    }
    // Handled before the target is locked, so the binding can still remove itself when the target
    // is already gone. The filters come off first because deleteLater runs only once control is
    // back in the event loop; deleting here would destroy the object inside its own handler.
    if (type == platform::render::release_window_event_type()) {
        window_->removeEventFilter(this);
        window_->window()->removeEventFilter(this);
        window_->update();
        deleteLater();
        return true;
    }
    auto target = target_.lock();
    if (!target) return false;
    // Only schedules a repaint of the picture's rectangle; the drawing happens in the Paint case
    // below.
    if (type == platform::render::kPresentedEvent) {
        // Message 1026 also reaches the widget itself.
        window_->update(target->Front().target);
        return false;
    }
    switch (type) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            PushWindowRect();
            return false;
        case QEvent::Paint: {
            const platform::render::FrontView view = target->Front();
            QPainter painter(window_);
            // True skips the widget's own paintEvent, false lets it run. The painter ends with
            // this scope, so the widget can then open its own.
            return platform::render::paint_front_view(painter, view);
        }
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            target->WheelZoom(wheel->angleDelta().y());
            return false;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // A press the overview takes never reaches the widget and leaves the focus unchanged.
            if (target->OverviewPress(mouse->position().toPoint())) return true;
            window_->setFocus(Qt::MouseFocusReason);
            return false;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            return target->OverviewMove(mouse->position().toPoint());
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) target->OverviewRelease();
            return false;
        }
        default:
            if (type == platform::render::invalidate_event_type()) {
                window_->update();
                return true;
            }
            return false;
    }
}

}  // namespace veltro
