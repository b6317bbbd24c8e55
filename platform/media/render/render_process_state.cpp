// Everything the renderer keeps once per process, in one place: the present
// machinery, the conversion tables, the screen's surface mode and the event
// types. Linked into one shared library, these exist once however many
// libraries of the process draw.
#include <atomic>

#include <QEvent>

#include "platform/media/render/present_thread.h"
#include "platform/media/render/render_events.h"
#include "platform/media/render/render_target.h"
#include "platform/media/render/yuv_tables.h"

namespace platform::render {

PresentMachinery& present_machinery() {
    static PresentMachinery machinery;
    return machinery;
}

const YuvToRgbTables& yuv_to_rgb_tables() {
    static const YuvToRgbTables tables = [] {
        YuvToRgbTables t{};
        build_yuv_to_rgb_tables(&t);
        return t;
    }();
    return tables;
}

namespace {
std::atomic<SurfaceMode> g_screen_surface_mode{SurfaceMode::kRgb32};
}

void CDDrawRenderTarget::SetScreenSurfaceMode(SurfaceMode mode) {
    if (mode != SurfaceMode::kNone) g_screen_surface_mode.store(mode);
}

SurfaceMode screen_surface_mode() {
    return g_screen_surface_mode.load();
}

QEvent::Type invalidate_event_type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type release_window_event_type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace platform::render
