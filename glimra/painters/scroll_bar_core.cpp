/*
 * Turns presses, moves and clock readings along one axis into scroll notifications. The core does
 * not change the scroll position itself: it queues notifications, and the owner takes them,
 * scrolls, and reports the new position through setInfo. Geometry is recomputed from the current
 * information on every call, so there is no cached layout to invalidate.
 */
#include "glimra/painters/scroll_bar_core.h"

#include <algorithm>

namespace glimra {

// For min 0, max 99, page 10, thickness 16 and length 232, the track is 200, the thumb 10 * 200 /
// 100 = 20 and the range 90. Position 45 then puts the thumb at 16 + 180 * 45 / 90 = 106. Products
// are 64-bit because page times track can exceed 32 bits.
ScrollGeometry ScrollGeometry::of(const ScrollInfo& info, int32_t a, int32_t length,
                                  bool for_hit_test) {
    ScrollGeometry g;
    g.length = length;
    g.track = std::max(length - 2 * a, 0);
    // A range of max = min - 1 has no items: no thumb instead of a division
    // by zero.
    const int64_t items = int64_t{info.max} - info.min + 1;
    int64_t thumb = 0;
    if (items > 0 && info.page > 0) thumb = int64_t{info.page} * g.track / items;
    if (thumb < kMinThumbLength) thumb = kMinThumbLength;
    // Follows the raise to the minimum, so a track too short for the smallest thumb shows none.
    if (g.track < kMinThumbLength) thumb = 0;
    g.range = int64_t{info.max} - info.min - info.page + 1;
    // A range of 0 means the page covers every item. The painted thumb disappears, while
    // hit-testing keeps it, so a press on the track starts a drag with no travel instead of
    // paging.
    if (g.range == 0 && !for_hit_test) thumb = 0;
    g.thumb_length = static_cast<int32_t>(std::min<int64_t>(thumb, g.track));
    // With no room for a track, the arrows share the bar: length 20 with thickness 16 gives each
    // 10.
    g.arrow_end = g.track == 0 ? length / 2 : a;
    // The whole 32-bit position: thumbs of long ranges land where they belong.
    const int64_t p = info.track_pos != -1 ? info.track_pos : info.pos;
    const int64_t free = g.track - g.thumb_length;
    if (g.range <= 0)
        g.thumb_start = static_cast<int32_t>(g.arrow_end + free / 2);
    else
        g.thumb_start =
            static_cast<int32_t>(g.arrow_end + std::clamp<int64_t>(free * p / g.range, 0, free));
    return g;
}

// Spans are half-open and each starts where the previous one ends; hitTest relies on the same
// boundaries.
AxisSpan ScrollGeometry::span(int32_t part) const {
    switch (part) {
        case kPartFirstArrow:
            return {0, arrow_end};
        case kPartPageBefore:
            return {arrow_end, thumb_start};
        case kPartThumb:
            return {thumb_start, thumb_start + thumb_length};
        case kPartPageAfter:
            return {thumb_start + thumb_length, length - arrow_end};
        case kPartSecondArrow:
            return {length - arrow_end, length};
        default:
            return {0, 0};
    }
}

int32_t ScrollGeometry::hitTest(int32_t v) const {
    if (v < 0) return kPartNone;
    if (v < arrow_end) return kPartFirstArrow;
    if (v < thumb_start) return kPartPageBefore;
    if (v < thumb_start + thumb_length) return kPartThumb;
    if (v < length - arrow_end) return kPartPageAfter;
    return kPartSecondArrow;
}

// Keeping the track position lets the owner refresh the information during a drag without ending
// it.
void ScrollBarCore::setInfo(const ScrollInfo& info) {
    const int32_t track = info_.track_pos;
    info_ = info;
    info_.track_pos = track;  // the caller's track position is not taken
}

int32_t ScrollBarCore::hitTest(int32_t v) const {
    return ScrollGeometry::of(info_, thickness_, length_, true).hitTest(v);
}

// A thumb press sends nothing yet, while an arrow or page press notifies at once and then arms the
// repeat.
void ScrollBarCore::press(int32_t v, uint32_t now_ms) {
    const int32_t part = hitTest(v);
    if (part == kPartNone) return;
    if (part == kPartThumb) {
        press_v_ = v;
        dragging_ = true;
        info_.track_pos = info_.pos;
        drag_start_pos_ = info_.pos;
        return;
    }
    pressed_part_ = part;
    notify(part);
    first_repeat_at_ = now_ms + kRepeatDelayMs;
    repeat_suspended_ = false;
}

void ScrollBarCore::move(int32_t v) {
    if (dragging_) {
        const ScrollGeometry g = ScrollGeometry::of(info_, thickness_, length_, true);
        const int64_t free = g.track - g.thumb_length;
        // Measured from the press point, not from the last move, so rounding errors do not add up.
        // With a range of 90 and 180 free pixels, moving by 10 gives 5 positions.
        const int64_t offset = free == 0 ? 0 : g.range * (int64_t{v} - press_v_) / free;
        const int64_t highest = int64_t{info_.max} - info_.min - info_.page + 1;
        // The upper bound is raised to min when the page exceeds the items, because std::clamp
        // requires ordered bounds.
        const int64_t wanted = std::clamp<int64_t>(drag_start_pos_ + offset, info_.min,
                                                   std::max<int64_t>(highest, info_.min));
        const int32_t pos = static_cast<int32_t>(wanted);
        if (pos == info_.track_pos) return;
        info_.track_pos = pos;
        notify(kThumbTrack, pos);
        return;
    }
    if (pressed_part_ == kPartNone) {
        hot_part_ = hitTest(v);
        return;
    }
    const AxisSpan s = geometry().span(pressed_part_);
    // Leaving the pressed part pauses the steps but not the timer, so they resume when the pointer
    // returns.
    repeat_suspended_ = !(v >= s.start && v < s.end);
}

void ScrollBarCore::release() {
    if (dragging_) {
        dragging_ = false;
        // Must be sent before the track position is reset to -1.
        notify(kThumbPosition, info_.track_pos);
        info_.track_pos = -1;
    } else if (pressed_part_ != kPartNone) {
        first_repeat_at_.reset();
        next_repeat_at_.reset();
        repeating_ = false;
        pressed_part_ = kPartNone;
    }
}

std::optional<uint32_t> ScrollBarCore::nextTimerMs() const {
    return first_repeat_at_ ? first_repeat_at_ : next_repeat_at_;
}

// The signed difference keeps the comparison right when the 32-bit clock wraps. Due times advance
// from the previous due time, so a late call catches up: after a press at 0, advance(720) runs the
// steps for 500, 600 and 700 and leaves 800 pending.
void ScrollBarCore::advance(uint32_t now_ms, int32_t cursor_v) {
    if (first_repeat_at_ && static_cast<int32_t>(now_ms - *first_repeat_at_) >= 0) {
        const uint32_t at = *first_repeat_at_;
        first_repeat_at_.reset();
        repeating_ = true;
        next_repeat_at_ = at + kRepeatPeriodMs;
        repeatStep(at, cursor_v);
    }
    while (next_repeat_at_ && static_cast<int32_t>(now_ms - *next_repeat_at_) >= 0) {
        const uint32_t at = *next_repeat_at_;
        // Set before repeatStep, which may clear it to end the repetition.
        next_repeat_at_ = at + kRepeatPeriodMs;
        repeatStep(at, cursor_v);
    }
}

void ScrollBarCore::repeatStep(uint32_t, int32_t cursor_v) {
    if (repeat_suspended_) return;
    switch (pressed_part_) {
        case kPartFirstArrow:
            if (info_.pos == info_.min) {
                next_repeat_at_.reset();
                return;
            }
            notify(kPartFirstArrow);
            return;
        case kPartSecondArrow:
            if (info_.pos == info_.max) {
                next_repeat_at_.reset();
                return;
            }
            notify(kPartSecondArrow);
            return;
        case kPartPageBefore:
        case kPartPageAfter: {
            const AxisSpan thumb = geometry().span(kPartThumb);
            // Paging stops once the thumb is under the pointer. The part stays pressed until
            // release.
            if (cursor_v >= thumb.start && cursor_v < thumb.end) {
                next_repeat_at_.reset();
                return;
            }
            notify(pressed_part_);
            return;
        }
        default:
            return;
    }
}

std::vector<ScrollNotification> ScrollBarCore::takeNotifications() {
    std::vector<ScrollNotification> out;
    out.swap(out_);
    return out;
}

}  // namespace glimra
