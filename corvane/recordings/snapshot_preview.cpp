/*
 * Paints one picture, or a drawn sign with a line of text when there is none. The setters and mode
 * switches store their state and ask for a repaint, and paintEvent works out the look from that
 * state each time. A double click is only reported, so the receiver decides whether the mode
 * changes.
 */
#include "corvane/recordings/snapshot_preview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include "corvane/controls/look_colours.h"

namespace corvane::recordings {

namespace {

constexpr int kSignWidth = 72;
constexpr int kSignHeight = 56;
constexpr int kSignToText = 14;

}  // namespace

SnapshotPreview::SnapshotPreview(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void SnapshotPreview::SetEmptyText(const QString& text) {
    empty_text_ = text;
    update();
}

void SnapshotPreview::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void SnapshotPreview::ShowFit() {
    mode_ = PreviewMode::kFit;
    update();
}

bool SnapshotPreview::ShowNatural() {
    // In a frame 800 wide, a picture 799 wide is accepted and one 800 wide is refused.
    if (picture_.isNull() || width() <= picture_.width()) return false;
    mode_ = PreviewMode::kNatural;
    update();
    return true;
}

QRect SnapshotPreview::PictureRect() const {
    if (picture_.isNull()) return {};
    if (mode_ == PreviewMode::kFit) return rect();
    QRect place(QPoint(0, 0), picture_.size());
    place.moveCenter(rect().center());
    return place;
}

void SnapshotPreview::PaintEmpty(QPainter& painter) {
    // A framed landscape (a sun over two hills) over the line, in the
    // border and secondary ink colours, in the middle of the frame.
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor line = palette().color(QPalette::Mid);
    const int text_height = fontMetrics().height() * 2;
    QRect sign(0, 0, kSignWidth, kSignHeight);
    // Raises the sign so that sign, gap and two lines of text are centred as one block. With a
    // font height of 16 the text takes 32, and the sign's centre moves up (14 + 32) / 2 = 23.
    sign.moveCenter(rect().center() - QPoint(0, (kSignToText + text_height) / 2));
    painter.setPen(QPen(line, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(sign, 6, 6);
    painter.setBrush(line);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(sign.right() - 18, sign.top() + 16), 6, 6);
    // The first and last points lie at the same height, so the closing edge of the polygon forms a
    // level base.
    const QPolygonF hills(
        {QPointF(sign.left() + 8, sign.bottom() - 8), QPointF(sign.left() + 26, sign.top() + 24),
         QPointF(sign.left() + 40, sign.bottom() - 20), QPointF(sign.left() + 50, sign.top() + 32),
         QPointF(sign.right() - 8, sign.bottom() - 8)});
    painter.drawPolygon(hills);
    painter.setPen(controls::look::kInkSoft);
    painter.drawText(QRect(0, sign.bottom() + kSignToText, width(), text_height),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, empty_text_);
}

void SnapshotPreview::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    if (picture_.isNull()) {
        PaintEmpty(painter);
        return;
    }
    // Smoothing is for fit, which stretches the picture to the frame; natural draws into a
    // rectangle of the picture's own size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, mode_ == PreviewMode::kFit);
    painter.drawImage(PictureRect(), picture_);
}

void SnapshotPreview::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit DoubleClicked();
    QFrame::mouseDoubleClickEvent(event);
}

}  // namespace corvane::recordings
