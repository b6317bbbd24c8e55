// The window side of a render target's zoom: the wheel and the overview
// box. Each change shows the front picture again with the new zoom
// rectangle at the next present.
#include "platform/media/render/present_thread.h"
#include "platform/media/render/render_events.h"
#include "platform/media/render/render_target.h"

namespace platform::render {

bool CDDrawRenderTarget::WheelZoom(int delta) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enabled_ || delta == 0) return false;
        const QRect before = zoom_;
        zoom_ = wheel_zoom(zoom_, source_width_, source_height_, delta);
        if (zoom_ == before) return false;
        // Back to the whole picture: the overview box must disappear.
        if (!zoomed_in(zoom_, source_width_) && display_mode_ != kDisplayWholeWindow)
            PostLocked(invalidate_event_type());
        has_picture_ = has_picture_ || window_ != nullptr;
    }
    present_machinery().Wake();
    return true;
}

bool CDDrawRenderTarget::OverviewPress(const QPoint& client_point) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enabled_ || !overview_shown_ || !zoomed_in(zoom_, source_width_)) return false;
        const QRect box = overview_box_.translated(-window_rect_.topLeft());
        if (!box.contains(client_point)) return false;
        zoom_ = centre_zoom_on(zoom_, box, client_point, source_width_, source_height_);
        dragging_ = true;
        has_picture_ = window_ != nullptr;
    }
    present_machinery().Wake();
    return true;
}

bool CDDrawRenderTarget::OverviewMove(const QPoint& client_point) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enabled_ || !dragging_ || !zoomed_in(zoom_, source_width_)) return false;
        const QRect box = overview_box_.translated(-window_rect_.topLeft());
        zoom_ = centre_zoom_on(zoom_, box, client_point, source_width_, source_height_);
        has_picture_ = window_ != nullptr;
    }
    present_machinery().Wake();
    return true;
}

void CDDrawRenderTarget::OverviewRelease() {
    std::lock_guard<std::mutex> lock(mutex_);
    dragging_ = false;
}

}  // namespace platform::render
