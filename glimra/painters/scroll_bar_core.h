// The scroll bar's own scroll information, geometry, hit-testing, thumb drag
// and arrow/page repeat, without any widget: times come in as milliseconds,
// scroll steps go out as notifications, so the behaviour runs on a manual
// clock in tests and under a QScrollBar in the painter.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace glimra {

// Part codes; they equal the scroll codes sent for them.
enum ScrollPart : int32_t {
    kPartNone = -1,
    kPartFirstArrow = 0,   // SB_LINEUP
    kPartSecondArrow = 1,  // SB_LINEDOWN
    kPartPageBefore = 2,   // SB_PAGEUP
    kPartPageAfter = 3,    // SB_PAGEDOWN
    kPartThumb = 5,
};
// Scroll codes of the thumb.
inline constexpr int32_t kThumbPosition = 4;  // SB_THUMBPOSITION
inline constexpr int32_t kThumbTrack = 5;     // SB_THUMBTRACK

// First repeat after a press, then the repeat period.
inline constexpr uint32_t kRepeatDelayMs = 500;
inline constexpr uint32_t kRepeatPeriodMs = 100;
// Shortest thumb, and shortest track that shows one.
inline constexpr int32_t kMinThumbLength = 12;

struct ScrollInfo {
    int32_t min = 0;
    int32_t max = 0;
    int32_t page = 0;
    int32_t pos = 0;
    int32_t track_pos = -1;  // -1 except while the thumb is dragged
};

struct ScrollNotification {
    int32_t code;
    int32_t pos;  // for the thumb codes
    bool operator==(const ScrollNotification&) const = default;
};

struct AxisSpan {
    int32_t start;
    int32_t end;
    bool operator==(const AxisSpan&) const = default;
};

// Geometry along the bar's axis for thickness `a` and length `length`.
struct ScrollGeometry {
    int32_t arrow_end = 0;     // e
    int32_t track = 0;         // T
    int32_t thumb_length = 0;  // S
    int32_t thumb_start = 0;   // t
    int64_t range = 0;         // r = max - min - page + 1
    int32_t length = 0;

    // `for_hit_test` keeps the thumb length when the range is 0.
    static ScrollGeometry of(const ScrollInfo& info, int32_t thickness, int32_t length,
                             bool for_hit_test = false);
    AxisSpan span(int32_t part) const;
    int32_t hitTest(int32_t v) const;
};

class ScrollBarCore {
public:
    void setInfo(const ScrollInfo& info);
    const ScrollInfo& info() const { return info_; }
    void setThickness(int32_t thickness) { thickness_ = thickness; }
    void setLength(int32_t length) { length_ = length; }
    int32_t thickness() const { return thickness_; }
    int32_t length() const { return length_; }

    ScrollGeometry geometry() const { return ScrollGeometry::of(info_, thickness_, length_); }
    int32_t hitTest(int32_t v) const;

    // `v` is the coordinate along the axis.
    void press(int32_t v, uint32_t now_ms);
    void move(int32_t v);
    void release();
    // Runs the repeat timers that are due by `now_ms`; `cursor_v` is where
    // the pointer is (page repeats stop once the thumb reaches it).
    void advance(uint32_t now_ms, int32_t cursor_v);
    void leave() { hot_part_ = kPartNone; }

    bool dragging() const { return dragging_; }
    int32_t pressedPart() const { return pressed_part_; }
    int32_t hotPart() const { return hot_part_; }
    bool repeating() const { return repeating_; }
    // When the next repeat is due, if one is pending.
    std::optional<uint32_t> nextTimerMs() const;

    // Notifications since the last call, oldest first.
    std::vector<ScrollNotification> takeNotifications();

private:
    void notify(int32_t code, int32_t pos = 0) { out_.push_back({code, pos}); }
    void repeatStep(uint32_t now_ms, int32_t cursor_v);

    ScrollInfo info_;
    int32_t thickness_ = 0;
    int32_t length_ = 0;
    bool dragging_ = false;
    int32_t press_v_ = 0;
    int32_t drag_start_pos_ = 0;
    int32_t pressed_part_ = kPartNone;
    int32_t hot_part_ = kPartNone;
    bool repeating_ = false;
    bool repeat_suspended_ = false;
    std::optional<uint32_t> first_repeat_at_;
    std::optional<uint32_t> next_repeat_at_;
    std::vector<ScrollNotification> out_;
};

}  // namespace glimra
