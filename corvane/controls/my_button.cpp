/*
 * Paints one frame of a loaded strip with the text and keeps a check state of its own, apart from
 * QAbstractButton's. Mouse events store the hover state and repaint; DrawState combines it with
 * Qt's enabled and down flags, and FrameX turns the result into an offset for painting. A click
 * reaches ApplyClick, which updates the check. Until LoadStateBitmap has run, the frame width is 0
 * and only the text and focus outline are drawn.
 */
#include "corvane/controls/my_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "corvane/controls/look.h"
#include "corvane/controls/skin_image.h"

namespace corvane::controls {
namespace {

const QColor kTransparentKey(255, 0, 255);
constexpr int kTextGapAfterImage = 5;
constexpr int kTextPointSize = 10;

}  // namespace

CMyButton::CMyButton(Style style, QWidget* parent) : QAbstractButton(parent), style_(style) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFont(look::Font(kTextPointSize));
    // A click (a release inside after a press, by mouse or by key) changes
    // the check before any owner hears of it.
    connect(this, &QAbstractButton::clicked, this, &CMyButton::ApplyClick);
}

QSize CMyButton::LoadStateBitmap() {
    return LoadStateBitmap(LoadProgramBitmap(kMyButtonBitmapId));
}

QSize CMyButton::LoadStateBitmap(const QImage& strip) {
    bitmap_ = WithTransparentColor(strip, kTransparentKey.rgb());
    // A bitmap 160 pixels wide gives a check box strips of 80 and frames of 20, but a push button
    // frames of 40.
    strip_width_ = TwoStrips() ? bitmap_.width() / 2 : bitmap_.width();
    frame_width_ = strip_width_ / kMyButtonFrames;
    updateGeometry();
    update();
    return {frame_width_, bitmap_.height()};
}

// Changes this button alone: unlike a click, it leaves the other radio buttons of the parent as
// they are and emits no signal.
void CMyButton::SetChecked(bool on) {
    checked_ = on;
    update();
}

void CMyButton::SetTextColor(const QColor& color) {
    text_color_ = color;
    update();
}

void CMyButton::SetTextAfterImage(bool on) {
    text_after_image_ = on;
    update();
}

// Disabled wins over pressed, and both win over the stored state, which is only ever normal or
// hovered.
int CMyButton::DrawState() const {
    if (!isEnabled()) return kDisabled;
    if (isDown()) return kPressed;
    return state_;
}

int CMyButton::FrameX() const {
    // With 20 pixel frames in a 160 pixel bitmap, checked and hovered gives 80 + 1 * 20 = 100.
    return (checked_ && TwoStrips() ? bitmap_.width() / 2 : 0) + DrawState() * frame_width_;
}

QSize CMyButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int text_width = metrics.horizontalAdvance(text());
    const int height = std::max(bitmap_.height(), metrics.height());
    if (TwoStrips() && text_after_image_)
        return {frame_width_ + kTextGapAfterImage + text_width + 2, height};
    return {std::max(frame_width_, text_width + 4), height};
}

void CMyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!bitmap_.isNull() && frame_width_ > 0)
        painter.drawImage(QPoint(0, 0), bitmap_,
                          QRect(FrameX(), 0, frame_width_, bitmap_.height()));
    // The palette's ink unless an owner chose a colour.
    if (!isEnabled())
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    else
        painter.setPen(text_color_.isValid() ? text_color_ : palette().color(QPalette::WindowText));
    QRect text_rect = rect();
    int align = Qt::AlignVCenter | Qt::TextSingleLine;
    if (TwoStrips() && text_after_image_) {
        text_rect.setLeft(frame_width_ + kTextGapAfterImage);
        align |= Qt::AlignLeft;
    } else {
        align |= Qt::AlignHCenter;
    }
    painter.drawText(text_rect, align, text());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // A 1 pixel outline reaches one pixel past the rectangle's size, so without the -1 its
        // right and bottom edges would be clipped.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CMyButton::enterEvent(QEnterEvent* event) {
    state_ = kHovered;
    update();
    QAbstractButton::enterEvent(event);
}

void CMyButton::leaveEvent(QEvent* event) {
    state_ = kNormal;
    update();
    QAbstractButton::leaveEvent(event);
}

void CMyButton::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    update();
}

void CMyButton::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void CMyButton::mouseReleaseEvent(QMouseEvent* event) {
    // Set before the base call, which emits clicked, so that slots already find the state that
    // follows the release.
    state_ = rect().contains(event->position().toPoint()) ? kHovered : kNormal;
    QAbstractButton::mouseReleaseEvent(event);
    update();
}

void CMyButton::ApplyClick() {
    if (style_ == Style::kRadio) {
        // One radio button of a group (the same parent) is checked.
        if (parentWidget()) {
            for (CMyButton* other :
                 parentWidget()->findChildren<CMyButton*>(QString(), Qt::FindDirectChildrenOnly)) {
                // SetChecked emits no clicked, so clearing the others does not run their
                // ApplyClick.
                if (other != this && other->style_ == Style::kRadio) other->SetChecked(false);
            }
        }
        // Clicking a radio button that is already checked leaves it checked.
        checked_ = true;
    } else if (style_ == Style::kCheckBox) {
        checked_ = !checked_;
    }
    update();
}

}  // namespace corvane::controls
