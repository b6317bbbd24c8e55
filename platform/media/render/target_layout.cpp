/*
 * Integer arithmetic that places a picture in its window and moves the zoom rectangle over the
 * picture. Two coordinate systems meet here: target and overview rectangles are in the window's
 * coordinates, zoom rectangles in picture pixels, and centre_zoom_on and zoom_outline convert
 * between them through the overview box. The functions that move a zoom pass their result through
 * clamp_zoom. No state is kept, so the caller stores the zoom and hands it back each time.
 */
#include "platform/media/render/target_layout.h"

#include <algorithm>

namespace platform::render {

namespace {

// Overview box side for pictures narrower than this many pixels.
constexpr uint32_t kOverviewWidthThreshold = 768;
constexpr int32_t kOverviewSmallSide = 96;
constexpr int32_t kOverviewMargin = 4;
constexpr int64_t kWheelStepsAcross = 16;

}  // namespace

// The test is strict, so a square picture keeps its height; 352 x 576 is laid out as 352 x 288.
uint32_t laid_out_height(uint32_t width, uint32_t height) {
    return width < height ? height / 2 : height;
}

QRect compute_target_rect(const QRect& window, uint32_t width, uint32_t height, uint32_t mode) {
    const uint32_t shown_height = laid_out_height(width, height);
    // Both are divisors below; a height of 1 can also be halved to 0 here.
    if (width == 0 || shown_height == 0) return window;
    const int64_t ww = window.width();
    const int64_t wh = window.height();
    const int64_t pw = width;
    const int64_t ph = shown_height;
    if (mode == kDisplayNativeSize && ww >= pw && wh >= ph) {
        return QRect(static_cast<int>(window.left() + (ww - pw) / 2),
                     static_cast<int>(window.top() + (wh - ph) / 2), static_cast<int>(pw),
                     static_cast<int>(ph));
    }
    if (mode != kDisplayNativeSize && mode != kDisplayKeepAspect) return window;
    // Compares the aspects by cross-multiplying in 64 bits, without rounding. A 400 x 300 picture
    // in a 1000 x 500 window gives 300000 > 200000, so it becomes 666 x 500, set 167 in from the
    // left.
    if (ww * ph > wh * pw) {
        // The window is wider than the picture: the height fills.
        const int64_t tw = wh * pw / ph;
        return QRect(static_cast<int>(window.left() + (ww - tw) / 2), window.top(),
                     static_cast<int>(tw), static_cast<int>(wh));
    }
    const int64_t th = ww * ph / pw;
    return QRect(window.left(), static_cast<int>(window.top() + (wh - th) / 2),
                 static_cast<int>(ww), static_cast<int>(th));
}

QRect compute_overview_box(const QRect& window, uint32_t width, uint32_t height) {
    if (width == 0) return QRect();
    // The two rules meet at the threshold, as 768 / 8 is 96, so the box does not jump in size
    // there. A 640 x 480 picture gets a 96 x 72 box.
    const int32_t side =
        width < kOverviewWidthThreshold ? kOverviewSmallSide : static_cast<int32_t>(width / 8);
    const int32_t box_height = static_cast<int32_t>(static_cast<int64_t>(side) * height / width);
    const int32_t right = window.left() + window.width();
    const int32_t bottom = window.top() + window.height();
    return QRect(right - side - kOverviewMargin, bottom - box_height - kOverviewMargin, side,
                 box_height);
}

bool zoomed_in(const QRect& zoom, uint32_t width) {
    // Only the horizontal extent is looked at; a zoom that spans the full width counts as not
    // zoomed in, whatever its height.
    return zoom.left() > 0 || zoom.left() + zoom.width() < static_cast<int64_t>(width);
}

QRect clamp_zoom(const QRect& zoom, uint32_t width, uint32_t height) {
    QRect z = zoom;
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    if (z.left() + z.width() > w) z.moveLeft(w - z.width());
    if (z.top() + z.height() > h) z.moveTop(h - z.height());
    // The left and top edges are corrected last, so a rectangle larger than the picture ends at 0
    // and sticks out on the right or below.
    if (z.left() < 0) z.moveLeft(0);
    if (z.top() < 0) z.moveTop(0);
    return z;
}

QRect wheel_zoom(const QRect& zoom, uint32_t width, uint32_t height, int delta) {
    const int32_t step = static_cast<int32_t>(width / kWheelStepsAcross);
    // For 640 x 480 the step is 40 across and 30 down, which keeps the picture's aspect. Pictures
    // narrower than 16 pixels get a step of 0.
    const int32_t vstep =
        width == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(height) * step / width);
    const QRect whole(0, 0, static_cast<int>(width), static_cast<int>(height));
    QRect z = zoom;
    if (delta < 0) {
        if (z == whole) return whole;
        // Grows around the same centre; near an edge this can reach outside the picture, and the
        // final clamp shifts it back.
        const QRect wider(z.left() - step, z.top() - vstep, z.width() + 2 * step,
                          z.height() + 2 * vstep);
        if (wider.width() > static_cast<int32_t>(width) ||
            wider.height() > static_cast<int32_t>(height)) {
            return whole;
        }
        z = wider;
    } else if (delta > 0) {
        // With a step of 40 the width goes 640, 560 and so on down to 160; the next would be 80,
        // not more than two steps, so the zoom stays.
        if (z.width() - 2 * step > 2 * step) {
            z = QRect(z.left() + step, z.top() + vstep, z.width() - 2 * step,
                      z.height() - 2 * vstep);
        }
    }
    return clamp_zoom(z, width, height);
}

QRect centre_zoom_on(const QRect& zoom, const QRect& box, const QPoint& point, uint32_t width,
                     uint32_t height) {
    if (box.width() <= 0 || box.height() <= 0) return zoom;
    // A drag may leave the box, giving a position outside the picture; the clamp then holds the
    // zoom at the edge. Inside, 48 across a 96 wide box is pixel 320 of 640, and a zoom 160 wide
    // starts at 240.
    const int64_t px = static_cast<int64_t>(point.x() - box.left()) * width / box.width();
    const int64_t py = static_cast<int64_t>(point.y() - box.top()) * height / box.height();
    QRect z = zoom;
    z.moveLeft(static_cast<int>(px - z.width() / 2));
    z.moveTop(static_cast<int>(py - z.height() / 2));
    return clamp_zoom(z, width, height);
}

QRect zoom_outline(const QRect& zoom, const QRect& box, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return QRect();
    const auto sx = [&](int64_t x) {
        return static_cast<int>(box.left() + x * box.width() / width);
    };
    const auto sy = [&](int64_t y) {
        return static_cast<int>(box.top() + y * box.height() / height);
    };
    const int left = sx(zoom.left());
    const int top = sy(zoom.top());
    // Both edges are mapped and then subtracted, rather than scaling the width, so rounding cannot
    // push the far edge off: a zoom reaching the picture's edge ends exactly on the box's edge.
    return QRect(left, top, sx(int64_t{zoom.left()} + zoom.width()) - left,
                 sy(int64_t{zoom.top()} + zoom.height()) - top);
}

}  // namespace platform::render
