#include "pravik/display/display_target.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "platform/media/render/render_events.h"
#include "platform/media/render/window_binding.h"
#include "pravik/display/draw_callback.h"
#include "pravik/display/monitor_lookup.h"
#include "pravik/display/source_rect.h"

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

// Hands a present to the draw callback; a changed rectangle reaches the
// widget in place of the renderer's.
bool forward_present(const std::shared_ptr<DisplayTarget::Shared>& shared, QWidget* window,
                     PresentedEvent* event) {
    if (shared->forwarding.load()) return false;
    shared->cleared = false;
    window->update();
    const ZKD_DrawCallback callback = draw_callback();
    if (callback == nullptr) return false;
    const QRect rect = event->TargetRect();
    ZKD_Rect changed = to_zkd(rect);
    // The callback may destroy targets, or the widget and so the binding.
    QPointer<QWidget> alive(window);
    callback(window, &changed);
    if (!alive) return true;
    if (from_zkd(changed) == rect) return false;
    PresentedEvent forwarded(from_zkd(changed));
    shared->forwarding = true;
    QCoreApplication::sendEvent(window, &forwarded);
    shared->forwarding = false;
    return true;
}

}  // namespace

std::unique_ptr<DisplayTarget> DisplayTarget::create(QWidget* window) {
    if (window == nullptr) return nullptr;
    return std::unique_ptr<DisplayTarget>(new DisplayTarget(window));
}

DisplayTarget::DisplayTarget(QWidget* window)
    : renderer_(std::make_shared<CDDrawRenderTarget>(window)), shared_(std::make_shared<Shared>()) {
    platform::render::WindowHooks hooks;
    hooks.widget_paints_first = true;
    hooks.bound = [](QWidget* shown_in, CDDrawRenderTarget& target) {
        target.SetPreferredSurfaceMode(surface_mode_for(shown_in));
        target.SetOverviewShown(false);
    };
    hooks.paint_instead = [shared = shared_](QWidget* shown_in, QPainter& painter) {
        if (!shared->cleared.load()) return false;
        painter.fillRect(shown_in->rect(), Qt::black);
        return true;
    };
    hooks.presented = [shared = shared_](QWidget* shown_in, PresentedEvent* event) {
        return forward_present(shared, shown_in, event);
    };
    platform::render::WindowBinding::Bind(window, renderer_, std::move(hooks));
}

DisplayTarget::~DisplayTarget() {
    // The renderer's destruction (here, or at the end of a paint that holds
    // it) tells the binding to let go of the widget.
    renderer_.reset();
}

QWidget* DisplayTarget::window() const {
    return static_cast<QWidget*>(renderer_->Window());
}

void DisplayTarget::clear_screen() {
    shared_->cleared = true;
    renderer_->Invalidate();
}

bool DisplayTarget::set_source_rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const std::optional<QRect> rect = clamp_source_rect(
        left, top, right, bottom, renderer_->SourceWidth(), renderer_->SourceHeight());
    if (!rect) return false;
    renderer_->SetZoomRect(*rect);
    // The widget paints the part from now on; a repaint shows it at once
    // without presenting anything anew.
    renderer_->Invalidate();
    return true;
}

}  // namespace pravik
