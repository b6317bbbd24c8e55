#include "platform/media/render/window_binding.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>

#include "platform/media/render/front_paint.h"
#include "platform/media/render/render_events.h"
#include "platform/media/render/render_target.h"

namespace platform::render {

void WindowBinding::Bind(QWidget* window, std::weak_ptr<CDDrawRenderTarget> target,
                         WindowHooks hooks) {
    if (!window) return;
    if (QThread::currentThread() == window->thread()) {
        new WindowBinding(window, std::move(target), std::move(hooks));  // a child of the window
        return;
    }
    // The widget is the context: a widget that goes first drops the call.
    QMetaObject::invokeMethod(
        window,
        [window, target = std::move(target), hooks = std::move(hooks)] {
            new WindowBinding(window, target, hooks);
        },
        Qt::QueuedConnection);
}

WindowBinding::WindowBinding(QWidget* window, std::weak_ptr<CDDrawRenderTarget> target,
                             WindowHooks hooks)
    : QObject(window), window_(window), target_(std::move(target)), hooks_(std::move(hooks)) {
    auto alive = target_.lock();
    if (!alive) {
        deleteLater();  // the target went before the binding came
        return;
    }
    target_id_ = alive->Id();
    if (hooks_.bound) hooks_.bound(window_, *alive);
    window_->installEventFilter(this);
    // A pane moves on the screen when its top-level window moves; the
    // present rectangle is in screen coordinates.
    if (QWidget* top = window_->window(); top != window_) {
        top_ = top;
        top_->installEventFilter(this);
    }
    PushWindowRect();
}

WindowBinding::~WindowBinding() {
    // Destroyed with the window (or after the target let go): the target
    // must never post to the window again.
    if (auto target = target_.lock()) target->DetachWindow();
}

void WindowBinding::PushWindowRect() {
    if (auto target = target_.lock())
        target->SetWindowRect(QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size()));
}

bool WindowBinding::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched != window_) {
        if (type == QEvent::Move) PushWindowRect();
        return false;
    }
    if (type == release_window_event_type()) {
        // Another target's binding on the same window is not this one's to end.
        if (static_cast<ReleaseWindowEvent*>(event)->TargetId() != target_id_) return false;
        window_->removeEventFilter(this);
        if (top_) top_->removeEventFilter(this);
        window_->update();
        deleteLater();
        return true;
    }
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) {
        PushWindowRect();
        return false;
    }
    auto target = target_.lock();
    if (!target) return false;
    if (type == QEvent::Paint) return Paint(event, *target);
    if (type == kPresentedEvent) {
        window_->update(target->Front().target);
        target.reset();  // the hook may destroy the target's owner
        if (!hooks_.presented) return false;
        // A copy: the hook may destroy the widget, and this binding with it.
        const auto presented = hooks_.presented;
        return presented(window_, static_cast<PresentedEvent*>(event));
    }
    if (type == invalidate_event_type()) {
        window_->update();
        return true;
    }
    return hooks_.zoom_input && MouseOrWheel(event, *target);
}

bool WindowBinding::Paint(QEvent* event, CDDrawRenderTarget& target) {
    const FrontView view = target.Front();
    // A picture that keeps its shape leaves bars beside or above it: there
    // the widget shows what it paints itself (its background).
    const bool uncovered = !view.picture.Empty() &&
                           !(static_cast<QPaintEvent*>(event)->region() - view.target).isEmpty();
    const bool widget_first = hooks_.widget_paints_first || uncovered;
    if (widget_first) static_cast<QObject*>(window_)->event(event);
    QPainter painter(window_);
    if (hooks_.paint_instead && hooks_.paint_instead(window_, painter)) return true;
    const bool painted = painter_.Paint(painter, view);
    return widget_first || painted;
}

bool WindowBinding::MouseOrWheel(QEvent* event, CDDrawRenderTarget& target) {
    switch (event->type()) {
        case QEvent::Wheel:
            target.WheelZoom(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return false;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            if (target.OverviewPress(mouse->position().toPoint())) return true;
            window_->setFocus(Qt::MouseFocusReason);
            return false;
        }
        case QEvent::MouseMove:
            return target.OverviewMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                target.OverviewRelease();
            return false;
        default:
            return false;
    }
}

}  // namespace platform::render
