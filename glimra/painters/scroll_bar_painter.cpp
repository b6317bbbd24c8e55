/*
 * Runs a QScrollBar through ScrollBarCore and draws it from skin bitmaps. The event filter feeds
 * mouse input to the core, apply turns the queued notifications into slider actions and copies the
 * resulting value back, and schedule arms the timer for the next repeat. Painting reads the same
 * core, so what is drawn follows the state that input produced. While the button is held, the
 * bar's range and size are not read again.
 */
#include "glimra/painters/scroll_bar_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>

#include "glimra/painters/paint_helpers.h"
#include "glimra/painters/skin_style.h"
#include "glimra/skin_element.h"
#include "glimra/skin_store.h"

namespace glimra {
namespace {

// Group indexes in the scroll bar's skin element. The second index passed to group() is the state:
// 0 normal, 1 hot, 2 pressed, 4 disabled.
constexpr int kVerticalThumb = 0, kHorizontalThumb = 1, kVerticalTrack = 2, kHorizontalTrack = 3,
              kLeftArrow = 4, kRightArrow = 5, kUpArrow = 6, kDownArrow = 7;

}  // namespace

// Takes the bar's thickness from the width of the up arrow's normal bitmap, and returns 0 when the
// skin supplies none.
int skin_scroll_bar_extent() {
    const SkinElement* e = SkinStore::instance().builtin(4);
    if (e == nullptr || !e->group(kUpArrow, 0).supplied()) return 0;
    return e->group(kUpArrow, 0).width();
}

ScrollBarPainter::ScrollBarPainter(QWidget* widget, int32_t type) : SkinPainter(widget, type) {
    // Single-shot because the wait varies: 500 ms before the first repeat, 100 ms between later
    // ones. schedule starts it again after each timeout.
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { onTimer(); });
    clock_.start();
}

void ScrollBarPainter::attach() {
    SkinPainter::attach();
    if (widget() == nullptr) return;
    // Saved so that detach can restore it. Tracking is needed because Qt otherwise sends moves
    // only while a button is down, and the hot part would not update.
    own_tracking_ = widget()->hasMouseTracking();
    widget()->setMouseTracking(true);
}

void ScrollBarPainter::detach() {
    if (widget() != nullptr) widget()->setMouseTracking(own_tracking_);
    SkinPainter::detach();
}

QScrollBar* ScrollBarPainter::bar() const {
    return qobject_cast<QScrollBar*>(widget());
}

bool ScrollBarPainter::vertical() const {
    const QScrollBar* b = bar();
    return b != nullptr && b->orientation() == Qt::Vertical;
}

int32_t ScrollBarPainter::along(QPointF p) const {
    return static_cast<int32_t>(vertical() ? p.y() : p.x());
}

void ScrollBarPainter::syncFromBar() {
    const QScrollBar* b = bar();
    if (b == nullptr) return;
    // The bar's range counts positions; the scroll information counts items,
    // the page included.
    ScrollInfo info;
    info.min = b->minimum();
    info.page = b->pageStep();
    // A bar from 0 to 90 with page 10 becomes max 99, from which the core computes the range 99 -
    // 0 - 10 + 1 = 90 again. The sum is made in 64 bits and capped, since a large maximum plus the
    // page could overflow.
    info.max = static_cast<int32_t>(
        std::min<int64_t>(int64_t{b->maximum()} + b->pageStep() - 1, INT32_MAX));
    info.pos = b->value();
    core_.setInfo(info);
    core_.setThickness(vertical() ? b->width() : b->height());
    core_.setLength(vertical() ? b->height() : b->width());
}

// Runs after every call that may queue notifications. The core's copy of the value must be current
// before the next repeat step, which compares it with the limits.
void ScrollBarPainter::apply() {
    QScrollBar* b = bar();
    if (b == nullptr) return;
    for (const ScrollNotification& n : core_.takeNotifications()) {
        switch (n.code) {
            case kPartFirstArrow:
                b->triggerAction(QAbstractSlider::SliderSingleStepSub);
                break;
            case kPartSecondArrow:
                b->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                break;
            case kPartPageBefore:
                b->triggerAction(QAbstractSlider::SliderPageStepSub);
                break;
            case kPartPageAfter:
                b->triggerAction(QAbstractSlider::SliderPageStepAdd);
                break;
            case kThumbTrack:
                // Marking the slider as down makes the bar report the change as a drag; a bar
                // without tracking then holds its value back until release.
                b->setSliderDown(true);
                b->setSliderPosition(n.pos);
                break;
            case kThumbPosition:
                // The final position is set while the slider is still down, so letting it go
                // commits that position.
                b->setSliderPosition(n.pos);
                b->setSliderDown(false);
                break;
            default:
                break;
        }
    }
    // The bar set its new position; the copy follows it, as a parent's
    // reply to each notification would.
    ScrollInfo info = core_.info();
    info.pos = b->value();
    core_.setInfo(info);
    b->update();
}

void ScrollBarPainter::schedule() {
    const std::optional<uint32_t> due = core_.nextTimerMs();
    if (!due) {
        timer_.stop();
        return;
    }
    // The signed difference survives a wrap of the clock and turns negative when the step is
    // overdue: due at 500 and now at 530 gives -30, which becomes a wait of 0.
    const int32_t wait = static_cast<int32_t>(*due - now_ms());
    timer_.start(std::max(wait, 0));
}

// The order matters: advance queues the steps, apply scrolls the bar, and schedule then reads the
// due time that is left, stopping the timer if the repetition has ended.
void ScrollBarPainter::onTimer() {
    core_.advance(now_ms(), cursor_v_);
    apply();
    schedule();
}

// Returning true keeps an event from the QScrollBar, whose own mouse handling would otherwise
// scroll a second time.
bool ScrollBarPainter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget() || bar() == nullptr) return false;
    switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // The range, value or size may have changed since the last paint, and the press is
            // hit-tested against them.
            syncFromBar();
            pressed_ = true;
            cursor_v_ = along(mouse->position());
            core_.press(cursor_v_, now_ms());
            apply();
            schedule();
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            cursor_v_ = along(mouse->position());
            // During a press the core keeps the range it started with, so the drag arithmetic
            // stays consistent.
            if (!pressed_) syncFromBar();
            core_.move(cursor_v_);
            apply();
            // Plain hover moves still reach the bar.
            return pressed_;
        }
        case QEvent::MouseButtonRelease: {
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            pressed_ = false;
            core_.release();
            // Delivers the closing thumb position that release has just queued.
            apply();
            timer_.stop();
            return true;
        }
        case QEvent::Leave:
            core_.leave();
            widget()->update();
            return false;
        default:
            return false;
    }
}

bool ScrollBarPainter::paintComplex(QStyle::ComplexControl control,
                                    const QStyleOptionComplex* option, QPainter* painter) {
    if (control != QStyle::CC_ScrollBar || bar() == nullptr) return false;
    const SkinElement* e = SkinStore::instance().builtin(4);
    if (e == nullptr) return false;
    if (!pressed_) syncFromBar();
    const bool v = vertical();
    const QRect r = option->rect;
    const int a = v ? r.width() : r.height();
    const QRgb key = rgb_from_colorref(e->tail().keyColor);
    const int corner = e->tail().cornerSize;
    // A bar no bigger than the system's scroll bar in both directions stands
    // for a size box.
    const int box = skin_base_style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
    // With a system extent of 16 the limit is 17, so a bar of 17 x 17 is painted as a size box,
    // without arrows or thumb.
    if (r.width() <= box && r.height() <= box) {
        const SkinBitmap& size_box = e->single(1);
        if (size_box.supplied()) DrawNineGrid(*painter, size_box, r, key, corner);
        return true;
    }
    const int bar_state = !widget()->isEnabled() ? 4 : (pressed_ ? 2 : 0);
    auto rect_of = [&](AxisSpan s) {
        return v ? QRect(r.left(), r.top() + s.start, a, s.end - s.start)
                 : QRect(r.left() + s.start, r.top(), s.end - s.start, a);
    };
    // Disabled outranks pressed, and pressed outranks hot. A part that is none of these takes the
    // state of the whole bar.
    auto part_state = [&](int32_t part) {
        if (bar_state == 4) return 4;
        if (core_.pressedPart() == part || (part == kPartThumb && core_.dragging())) return 2;
        if (core_.hotPart() == part && part != kPartPageBefore && part != kPartPageAfter) return 1;
        return bar_state;
    };
    const ScrollGeometry g = core_.geometry();
    auto draw = [&](int group, int state, QRect where) {
        const SkinBitmap& b = e->group(group, state);
        if (!b.empty() && where.width() > 0 && where.height() > 0)
            DrawNineGrid(*painter, b, where, key, corner);
    };
    // The track is one piece from arrow to arrow, running beneath the thumb, so it has to be drawn
    // first.
    const AxisSpan track{g.span(kPartPageBefore).start, g.span(kPartPageAfter).end};
    draw(v ? kVerticalTrack : kHorizontalTrack, bar_state, rect_of(track));
    // The length is 0 when everything fits or the track is too short, and the bare track remains.
    if (g.thumb_length > 0)
        draw(v ? kVerticalThumb : kHorizontalThumb, part_state(kPartThumb),
             rect_of(g.span(kPartThumb)));
    draw(v ? kUpArrow : kLeftArrow, part_state(kPartFirstArrow), rect_of(g.span(kPartFirstArrow)));
    draw(v ? kDownArrow : kRightArrow, part_state(kPartSecondArrow),
         rect_of(g.span(kPartSecondArrow)));
    return true;
}

}  // namespace glimra
