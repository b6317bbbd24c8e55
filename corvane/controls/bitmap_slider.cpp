/*
 * Draws a horizontal slider from pictures and moves it by mouse, keys or program calls. Each of
 * these ends in position_, which is kept between the two range limits and followed by a repaint.
 * PosToPixel and PixelToPos convert between positions and thumb centres over the same span, so
 * painting and dragging agree on where the thumb lies. SetPos and SetRange change the position
 * without a signal, while mouse and key handling also emit one. The normal thumb's width enters
 * the geometry, even while the active thumb is drawn.
 */
#include "corvane/controls/bitmap_slider.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "corvane/controls/skin_image.h"

namespace corvane::controls {
namespace {

// The thumb's top-left pixel colour becomes transparent (a picture that
// is already transparent there keeps its own alpha).
QImage keyed_by_top_left(const QImage& image) {
    // An empty picture has no pixel at (0, 0) to read, so it goes back as it came.
    if (image.isNull()) return image;
    if (image.hasAlphaChannel() && qAlpha(image.pixel(0, 0)) == 0)
        return image.convertToFormat(QImage::Format_ARGB32);
    return WithTransparentColor(image, image.pixel(0, 0));
}

}  // namespace

CBitmapSlider::CBitmapSlider(QWidget* parent, int control_id)
    : QWidget(parent), control_id_(control_id) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

bool CBitmapSlider::SetChannelBitmaps(int channel_id, int active_channel_id) {
    return SetChannelImages(LoadProgramBitmap(channel_id), LoadProgramBitmap(active_channel_id));
}

bool CBitmapSlider::SetThumbBitmaps(int thumb_id, int active_thumb_id) {
    return SetThumbImages(LoadProgramBitmap(thumb_id), LoadProgramBitmap(active_thumb_id));
}

// The pictures are kept only as a pair: one null picture clears both and leaves the widget's size
// alone.
bool CBitmapSlider::SetChannelImages(const QImage& channel, const QImage& active_channel) {
    if (channel.isNull() || active_channel.isNull()) {
        channel_ = active_channel_ = QImage();
        return false;
    }
    channel_ = channel;
    active_channel_ = active_channel;
    // A 200 by 20 channel makes the widget 200 by 21, the same size sizeHint gives.
    resize(channel_.width(), channel_.height() + 1);
    update();
    return true;
}

bool CBitmapSlider::SetThumbImages(const QImage& thumb, const QImage& active_thumb) {
    if (thumb.isNull() || active_thumb.isNull()) {
        thumb_ = active_thumb_ = QImage();
        return false;
    }
    thumb_ = keyed_by_top_left(thumb);
    active_thumb_ = keyed_by_top_left(active_thumb);
    update();
    return true;
}

void CBitmapSlider::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // Brings the old position inside the new limits: at 80, a change to 0..50 leaves it at 50.
    SetPos(position_);
}

void CBitmapSlider::SetPos(int position) {
    // std::clamp needs the lower bound first, so a range given backwards, such as 100..0, is put
    // in order here.
    position_ = std::clamp(position, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    UpdateAccessibleValue();
    update();
}

void CBitmapSlider::SetMargins(int left, int top, int right, int bottom) {
    margin_left_ = left;
    margin_top_ = top;
    margin_right_ = right;
    margin_bottom_ = bottom;
    update();
}

void CBitmapSlider::ShowFocusRect(bool on) {
    show_focus_rect_ = on;
    update();
}

// With width 200, thumb 20, no margins and range 0..100, the span is 180, so position 50 gives 90
// + 10 = 100. The product is taken in 64 bits so that a wide range cannot overflow it, and an
// empty range puts the thumb at the left end.
int CBitmapSlider::PosToPixel(int position) const {
    const int thumb_width = thumb_.width();
    const int span = width() - margin_right_ - thumb_width - margin_left_;
    const int range = maximum_ - minimum_;
    const int64_t offset =
        range == 0 ? 0 : static_cast<int64_t>(span) * (position - minimum_) / range;
    return margin_left_ + static_cast<int>(offset) + thumb_width / 2;
}

int CBitmapSlider::PixelToPos(int x) const {
    const int thumb_width = thumb_.width();
    const int span = width() - margin_right_ - margin_left_ - thumb_width;
    // No room for the thumb to travel: this also keeps the division below from a zero span.
    if (span <= 0) return minimum_;
    const double fraction = static_cast<double>(x - thumb_width / 2 - margin_left_) / span;
    return static_cast<int>(std::trunc(minimum_ + fraction * (maximum_ - minimum_)));
}

QSize CBitmapSlider::sizeHint() const {
    if (!channel_.isNull()) return {channel_.width(), channel_.height() + 1};
    return {std::max(100, thumb_.width() * 4),
            std::max(thumb_.height() + margin_top_ + margin_bottom_, 16)};
}

void CBitmapSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int centre = PosToPixel(position_);
    if (!channel_.isNull()) {
        painter.drawImage(rect(), channel_);
        if (!active_channel_.isNull() && isEnabled()) {
            // Widget pixels to picture pixels, so the active part lines up with the stretched
            // channel: a picture 100 wide on a widget 200 wide gives 0.5, and a centre at 100
            // takes the picture's left 50.
            const double scale =
                static_cast<double>(active_channel_.width()) / std::max(1, width());
            const QRect left_part(0, 0, centre, height());
            painter.drawImage(left_part, active_channel_,
                              QRectF(0, 0, centre * scale, active_channel_.height()));
        }
    }
    // Without a channel the parent shows through (no background to save).
    const QImage& thumb = dragging_ ? active_thumb_ : thumb_;
    if (!thumb.isNull()) painter.drawImage(QPoint(centre - thumb_.width() / 2, margin_top_), thumb);
    if (hasFocus() && show_focus_rect_) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // A one-pixel pen draws the right and bottom edges one pixel past the rectangle, hence the
        // -1.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    const int pointer = event->position().toPoint().x();
    const int centre = PosToPixel(position_);
    // Grabbing the thumb off centre keeps that gap, so it does not jump: centre 100 and pointer
    // 106 give 6. A press beyond the thumb gives 0 and brings its centre to the pointer.
    drag_offset_ = std::abs(pointer - centre) > thumb_.width() / 2 ? 0 : pointer - centre;
    DragTo(pointer);
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) DragTo(event->position().toPoint().x());
}

void CBitmapSlider::DragTo(int pointer_x) {
    const int half_thumb = thumb_.width() / 2;
    const int low = margin_left_ + half_thumb;
    const int high = width() - margin_right_ - half_thumb;
    // Keeps the bounds in order when the widget is narrower than the thumb and its margins.
    const int x = std::clamp(pointer_x - drag_offset_, low, std::max(low, high));
    // Both conversions truncate, so a thumb that has not moved must not be converted back: in the
    // 200-wide example position 1 lies at pixel 11, which would read as 0.
    if (x == PosToPixel(position_)) return;
    position_ =
        std::clamp(PixelToPos(x), std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    UpdateAccessibleValue();
    update();
    emit Moving(control_id_, position_);
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    // Cleared before the signal, so a slot on Moved sees Dragging() as false.
    dragging_ = false;
    update();
    emit Moved(control_id_, position_);
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
    if (!isEnabled()) return;
    int position = position_;
    switch (event->key()) {
        case Qt::Key_PageUp:
            position -= page_;
            break;
        case Qt::Key_PageDown:
            position += page_;
            break;
        case Qt::Key_End:
            position = maximum_;
            break;
        case Qt::Key_Home:
            position = minimum_;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            position += 1;
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            position -= 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // The steps above may overshoot; SetPos brings them back, so Page Down from 90 with page 20
    // ends at 100.
    SetPos(position);
    emit Moved(control_id_, position_);
}

bool CBitmapSlider::event(QEvent* event) {
    // The arrow keys belong to the slider, not to focus moves; Tab still
    // moves the focus on.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt numbers Left, Up, Right and Down in a row, so one range test covers the four.
        if (key->key() >= Qt::Key_Left && key->key() <= Qt::Key_Down) event->accept();
    }
    return QWidget::event(event);
}

void CBitmapSlider::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void CBitmapSlider::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void CBitmapSlider::UpdateAccessibleValue() {
    // Screen readers read the position as the control's value.
    setAccessibleDescription(QString::number(position_));
}

}  // namespace corvane::controls
