/*
 * Turns mouse input into a position within a range and paints the result. The base class holds the
 * range, position, mark and mouse state, while the subclasses supply the geometry and drawing;
 * OffsetOf and ValueAt convert between values and pixels for both. A press on the thumb starts a
 * drag, and a press elsewhere pages once and starts a timer that goes on paging. User actions
 * store the new position first and then emit scrolled, whereas SetPos and SetMark only repaint.
 */
#include "veltro/ui/toolbar/slider_ctl.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "veltro/ui/toolbar/toolbar_bits.h"
#include "veltro/ui/toolbar/toolbar_pictures.h"

namespace veltro::toolbar {

CSliderCtl::CSliderCtl(QWidget* parent, bool vertical) : QWidget(parent), vertical_(vertical) {
    // Without tracking, moves arrive only while a button is held, and the hot look could not
    // follow the pointer.
    setMouseTracking(true);
    repeat_timer_.setInterval(kSliderRepeatMs);
    connect(&repeat_timer_, &QTimer::timeout, this, &CSliderCtl::OnRepeatTimer);
}

void CSliderCtl::SetRange(int32_t a, int32_t b) {
    min_ = std::min(a, b);
    max_ = std::max(a, b);
    if (pos_ > max_) pos_ = max_;
    update();
}

// A value outside the range is ignored, not clamped. No signal is emitted, so a receiver of
// scrolled can call this without setting off another one.
void CSliderCtl::SetPos(int32_t pos) {
    if (pos < min_ || pos > max_ || pos == pos_) return;
    const int32_t old = pos_;
    pos_ = pos;
    InvalidateRange(old, pos_);
}

void CSliderCtl::SetMark(int32_t mark) {
    if (mark < min_ || mark > max_ || mark == mark_) return;
    const int32_t old = mark_;
    mark_ = mark;
    InvalidateRange(std::min(old, mark), std::max(old, mark));
}

// Gives the thumb's leading edge. With length 213 the travel is 200, so value 25 in 0 to 100 lies
// at 50. The clamp puts a mark left outside a changed range at one end. The 64-bit arithmetic is
// needed because the range and the product can exceed 32 bits.
int CSliderCtl::OffsetOf(int32_t value, int length) const {
    const int64_t travel = length - kThumbWidth;
    const int64_t range = int64_t{max_} - min_;
    if (travel <= 0 || range <= 0) return 0;
    const int64_t clamped = std::clamp<int64_t>(value, min_, max_);
    return static_cast<int>(travel * (clamped - min_) / range);
}

int32_t CSliderCtl::ValueAt(int offset, int length) const {
    const int64_t travel = length - kThumbWidth;
    const int64_t range = int64_t{max_} - min_;
    if (travel <= 0 || range <= 0) return min_;
    // Taking off the inset makes the pointer stand for the middle of the thumb: over length 213
    // and range 0 to 100, offset 56 gives 25. Points in the inset or beyond the ends fall outside
    // the range and are clamped below.
    const int64_t value = min_ + int64_t{offset - kChannelInset} * range / travel;
    return static_cast<int32_t>(std::clamp<int64_t>(value, min_, max_));
}

const QImage& CSliderCtl::ThumbPicture(int look) const {
    return SliderThumbPicture(look);
}

void CSliderCtl::Notify(int code) {
    const bool with_position = code == kScrollThumbReleased || code == kScrollThumbDragged;
    emit scrolled(code, with_position ? pos_ : 0);
}

void CSliderCtl::PageStep(bool towards_max) {
    const int32_t old = pos_;
    if (towards_max) {
        int64_t next = int64_t{pos_} + page_;
        // A remainder shorter than a page is taken in the same step, so the end is reached without
        // a small last one. With page 10 and maximum 100, 75 goes to 85, but 85 goes to 100. The
        // other direction mirrors this.
        if (int64_t{max_} - next < page_) next = max_;
        pos_ = static_cast<int32_t>(next);
    } else {
        int64_t next = int64_t{pos_} - page_;
        if (next - min_ < page_) next = min_;
        pos_ = static_cast<int32_t>(next);
    }
    InvalidateRange(std::min(old, pos_), std::max(old, pos_));
    // Sent even when the position was already at the end. The signal carries 0 for page codes, so
    // a receiver reads the stored position through GetPos.
    Notify(towards_max ? kScrollPageTowardsMax : kScrollPageTowardsMin);
}

void CSliderCtl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawChannel(painter);
    // Disabled wins over pressed, and pressed over hot.
    const int look = !isEnabled() ? kThumbDisabled
                     : dragging_  ? kThumbPressed
                     : hot_       ? kThumbHot
                                  : kThumbNormal;
    DrawThumb(painter, look);
}

void CSliderCtl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    last_point_ = point;
    const QRect thumb = GetThumbRect();
    if (thumb.contains(point)) {
        // The grab point within the thumb is not kept; the first move sets the position as if the
        // thumb's middle were under the pointer.
        dragging_ = true;
        update(thumb);
        return;
    }
    const bool before = vertical_ ? point.y() < thumb.top() : point.x() < thumb.left();
    PageStep(!before);
    repeating_ = true;
    repeat_timer_.start();
}

void CSliderCtl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // Stored before the early returns, so that OnRepeatTimer follows a pointer that moves while
    // paging.
    last_point_ = point;
    if (dragging_) {
        const int32_t old = pos_;
        pos_ = PointToValue(point);
        InvalidateRange(std::min(old, pos_), std::max(old, pos_));
        Notify(kScrollThumbDragged);
        return;
    }
    if ((event->buttons() & Qt::LeftButton) != 0) return;
    const bool on_thumb = GetThumbRect().contains(point);
    if (on_thumb != hot_) {
        hot_ = on_thumb;
        update(GetThumbRect());
    }
}

void CSliderCtl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Sent after paging as well as after a drag. dragging_ is still set at this point, so a
    // directly connected receiver can tell the two apart with IsDragging().
    Notify(kScrollThumbReleased);
    if (dragging_) {
        dragging_ = false;
        update(GetThumbRect());
    }
    // Paging repeats only while the button is held.
    repeat_timer_.stop();
    repeating_ = false;
}

void CSliderCtl::leaveEvent(QEvent*) {
    if (hot_ && !dragging_) {
        hot_ = false;
        update(GetThumbRect());
    }
}

// A slider hidden while the button is held may not get the release, and the timer would go on
// paging. The drag ends here without a kScrollThumbReleased signal.
void CSliderCtl::hideEvent(QHideEvent*) {
    dragging_ = false;
    repeating_ = false;
    repeat_timer_.stop();
}

// A timer tick carries no pointer position, so the last one seen is used, and the direction is
// worked out anew on each tick.
void CSliderCtl::OnRepeatTimer() {
    const int32_t under = PointToValue(last_point_);
    if (under == pos_) return;
    PageStep(under > pos_);
}

QRect CBarSliderCtl::ThumbRectAt(int32_t value) const {
    if (IsVertical())
        return QRect((width() - kThumbWidth) / 2, OffsetOf(value, height()), kThumbWidth,
                     kThumbHeight);
    return QRect(OffsetOf(value, width()), (height() - kThumbHeight) / 2, kThumbWidth,
                 kThumbHeight);
}

QRect CBarSliderCtl::GetThumbRect() const {
    return ThumbRectAt(GetPos());
}

void CBarSliderCtl::DrawThumb(QPainter& painter, int look) {
    painter.drawImage(GetThumbRect().topLeft(), ThumbPicture(look));
}

void CBarSliderCtl::DrawChannel(QPainter& painter) {
    if (IsVertical()) {
        const int x = (width() - 4) / 2;
        const int length = height() - 2 * kChannelInset;
        if (length <= 0) return;
        painter.fillRect(QRect(x, kChannelInset, 4, length), QColor(kChannelVertical));
        painter.fillRect(QRect(x, kChannelInset, 4, OffsetOf(GetMark(), height())),
                         QColor(kChannelMark));
        painter.fillRect(QRect(x, kChannelInset, 4, OffsetOf(GetPos(), height())),
                         QColor(kChannelPosition));
        return;
    }
    const int y = height() / 2 - 1;
    const int length = width() - 2 * kChannelInset;
    if (length <= 0) return;
    painter.fillRect(QRect(kChannelInset, y, length, 2), QColor(kChannelRest));
    // The mark is painted first and the position over it, so the accent covers the mark where both
    // reach. Each fill starts at the inset and is as long as the thumb's offset, which ends it
    // under the middle of a thumb at that value.
    painter.fillRect(QRect(kChannelInset, y, OffsetOf(GetMark(), width()), 2),
                     QColor(kChannelMark));
    painter.fillRect(QRect(kChannelInset, y, OffsetOf(GetPos(), width()), 2),
                     QColor(kChannelPosition));
}

void CBarSliderCtl::InvalidateRange(int32_t from, int32_t to) {
    // The channel between the two values changes colour, and both thumbs.
    update(ThumbRectAt(from).united(ThumbRectAt(to)));
}

int32_t CBarSliderCtl::PointToValue(QPoint point) const {
    return IsVertical() ? ValueAt(point.y(), height()) : ValueAt(point.x(), width());
}

QRect CThumbSliderCtl::GetThumbRect() const {
    return QRect(OffsetOf(GetPos(), width()), height() - kThumbHeight, kThumbWidth, kThumbHeight);
}

void CThumbSliderCtl::DrawThumb(QPainter& painter, int look) {
    painter.drawImage(GetThumbRect().topLeft(), ThumbPicture(look));
}

void CThumbSliderCtl::DrawChannel(QPainter& painter) {
    const int w = width();
    const int h = height();
    painter.fillRect(QRect(0, h - 2, w, 2), QColor(kChannelRest));
    const int left = kChannelInset;
    // The lower bound keeps the wedge from turning over in a very narrow widget.
    const int right = std::max(left, w - 1 - kChannelInset);
    // A wedge rising towards the maximum.
    const QPolygon wedge(
        {QPoint(left, h - 2), QPoint(right, h - 2), QPoint(right, 0), QPoint(left, h - 3)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kWedgeFill));
    painter.drawPolygon(wedge);
    painter.save();
    // The same wedge is drawn again in the accent, cut off at the middle of the thumb. The clip
    // has to be undone by restore, because paintEvent draws the thumb with this painter next.
    painter.setClipRect(QRect(0, 0, left + OffsetOf(GetPos(), w), h));
    painter.setBrush(QColor(kWedgePosition));
    painter.drawPolygon(wedge);
    painter.restore();
}

void CThumbSliderCtl::InvalidateRange(int32_t from, int32_t to) {
    const int a = OffsetOf(from, width());
    const int b = OffsetOf(to, width());
    // Full height, since the wedge changes colour over its whole column. Offsets 40 and 60 give 40
    // to 72, which takes in the thumb at both places.
    update(QRect(std::min(a, b), 0, std::abs(b - a) + kThumbWidth, height()));
}

int32_t CThumbSliderCtl::PointToValue(QPoint point) const {
    return ValueAt(point.x(), width());
}

}  // namespace veltro::toolbar
