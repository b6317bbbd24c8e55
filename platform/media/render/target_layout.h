// Where a picture goes in its window, and the zoom rectangle's arithmetic.
// Pure functions on rectangles; QRect here always means (left, top, width,
// height), so the right edge of a rectangle is left + width.
#pragma once

#include <cstdint>

#include <QPoint>
#include <QRect>

namespace platform::render {

// Display modes.
enum DisplayMode : uint32_t {
    kDisplayWholeWindow = 0,  // the picture fills the window
    kDisplayNativeSize = 1,   // its own size, centred, when the window holds it; else as 2
    kDisplayKeepAspect = 2,   // the largest rectangle of the picture's aspect, centred
};

// A picture narrower than it is tall carries two fields one above the
// other and is laid out at half its height.
uint32_t laid_out_height(uint32_t width, uint32_t height);

// The target rectangle of a width x height picture in `window` (both in the
// same coordinates) for a display mode; an unknown mode keeps the window.
QRect compute_target_rect(const QRect& window, uint32_t width, uint32_t height, uint32_t mode);

// The overview box in the window's lower right corner: side 96 for
// pictures narrower than 768 pixels, else width / 8, at the picture's aspect.
QRect compute_overview_box(const QRect& window, uint32_t width, uint32_t height);

// True when `zoom` shows less than the whole width of the picture.
bool zoomed_in(const QRect& zoom, uint32_t width);

// The zoom rectangle after one wheel step: `delta` < 0 (towards the user)
// widens it by a step on each side, or shows the whole picture when the
// wider rectangle would not fit; > 0 narrows it while it stays wider than
// two steps. Steps are width / 16 across and height x step / width down.
// The result lies inside the picture.
QRect wheel_zoom(const QRect& zoom, uint32_t width, uint32_t height, int delta);

// `zoom` shifted (not resized) to lie inside (0, 0, width, height).
QRect clamp_zoom(const QRect& zoom, uint32_t width, uint32_t height);

// `zoom` centred on the picture point under `point` of the overview box.
QRect centre_zoom_on(const QRect& zoom, const QRect& box, const QPoint& point, uint32_t width,
                     uint32_t height);

// The zoom rectangle scaled into the overview box (same coordinates as box).
QRect zoom_outline(const QRect& zoom, const QRect& box, uint32_t width, uint32_t height);

}  // namespace platform::render
