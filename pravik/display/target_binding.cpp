#include "pravik/display/target_binding.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "platform/media/render/front_paint.h"
#include "platform/media/render/render_events.h"
#include "platform/media/render/render_target.h"
#include "pravik/display/draw_callback.h"
#include "pravik/display/monitor_lookup.h"

namespace pravik {

using platform::render::CDDrawRenderTarget;
using platform::render::PresentedEvent;

namespace {

ZKD_Rect to_zkd(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect from_zkd(const ZKD_Rect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The surface mode of the screen that shows the window: 5-6-5 on a 16-bit
// screen. A window across several screens keeps the renderer's default.
platform::render::SurfaceMode surface_mode_for(const QWidget* window) {
    const MonitorInfo monitor = find_window_monitor_info(window);
    if (monitor.screen == nullptr) return platform::render::SurfaceMode::kNone;
    return monitor.screen->depth() == 16 ? platform::render::SurfaceMode::kRgb565
                                         : platform::render::SurfaceMode::kRgb32;
}

}  // namespace

void TargetBinding::bind(QWidget* window, std::shared_ptr<TargetLink> link) {
    if (QThread::currentThread() == window->thread()) {
        new TargetBinding(window, std::move(link));
        return;
    }
    // The widget is the context: a widget that goes first drops the call.
    QMetaObject::invokeMethod(
        window, [window, link] { new TargetBinding(window, link); }, Qt::QueuedConnection);
}

TargetBinding::TargetBinding(QWidget* window, std::shared_ptr<TargetLink> link)
    : QObject(window), window_(window), link_(std::move(link)) {
    {
        std::lock_guard lock(link_->mutex);
        if (link_->target == nullptr) {
            deleteLater();  // destroyed before the binding came
            return;
        }
        link_->target->SetPreferredSurfaceMode(surface_mode_for(window_));
        link_->target->SetOverviewShown(false);
    }
    window_->installEventFilter(this);
    report_window_rect();
}

TargetBinding::~TargetBinding() {
    // A binding dies with its widget (it is the widget's child) or after the
    // target let go of the widget; in the first case the target must never
    // post to the widget again.
    std::lock_guard lock(link_->mutex);
    if (link_->target != nullptr) link_->target->DetachWindow();
}

void TargetBinding::report_window_rect() {
    const QRect screen_rect(window_->mapToGlobal(QPoint(0, 0)), window_->size());
    std::lock_guard lock(link_->mutex);
    if (link_->target != nullptr) link_->target->SetWindowRect(screen_rect);
}

bool TargetBinding::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) {
        report_window_rect();
        return false;
    }
    if (type == QEvent::Paint) return paint(event);
    if (type == platform::render::kPresentedEvent) return presented(event);
    if (type == platform::render::invalidate_event_type()) {
        window_->update();
        return true;
    }
    if (type == platform::render::release_window_event_type()) {
        window_->removeEventFilter(this);
        window_->update();
        deleteLater();
        return true;
    }
    return false;
}

bool TargetBinding::paint(QEvent* event) {
    // The widget paints itself first (its background), then the picture.
    static_cast<QObject*>(window_)->event(event);
    platform::render::FrontView view;
    {
        std::lock_guard lock(link_->mutex);
        if (link_->target == nullptr) return true;
        view = link_->target->Front();
    }
    QPainter painter(window_);
    if (link_->cleared.load()) {
        painter.fillRect(window_->rect(), Qt::black);
        return true;
    }
    platform::render::paint_front_view(painter, view);
    return true;
}

bool TargetBinding::presented(QEvent* event) {
    if (forwarding_) return false;
    link_->cleared = false;
    window_->update();
    const ZKD_DrawCallback callback = draw_callback();
    if (callback == nullptr) return false;
    const QRect rect = static_cast<PresentedEvent*>(event)->TargetRect();
    ZKD_Rect changed = to_zkd(rect);
    // The callback may destroy targets, or the widget and so this binding.
    QPointer<TargetBinding> alive(this);
    QPointer<QWidget> window(window_);
    callback(window_, &changed);
    if (!alive || !window) return true;
    if (from_zkd(changed) == rect) return false;
    PresentedEvent forwarded(from_zkd(changed));
    forwarding_ = true;
    QCoreApplication::sendEvent(window_, &forwarded);
    forwarding_ = false;
    return true;
}

}  // namespace pravik
