#include "platform/media/player/picture_view.h"

#include <QPainter>
#include <QResizeEvent>

namespace platform::media {

namespace {

constexpr int kMessageMargin = 16;

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerPicture"));
    // Every pixel is painted here.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 36);
}

QSize PictureView::PixelSize() const {
    return size() * devicePixelRatioF();
}

void PictureView::SetPicture(QImage picture) {
    picture_ = std::move(picture);
    if (!picture_.isNull()) picture_.setDevicePixelRatio(devicePixelRatioF());
    update();
}

void PictureView::SetMessage(const QString& text) {
    if (text == message_) return;
    message_ = text;
    // Said to a screen reader as well as painted: why nothing plays.
    setAccessibleDescription(text);
    update();
}

void PictureView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit pixelSizeChanged(PixelSize());
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) {
        // Made for this size; until the next picture after a resize, the
        // last one is fitted as it is.
        const QSizeF shown = picture_.deviceIndependentSize().scaled(size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), shown);
        target.moveCenter(QRectF(rect()).center());
        if (shown != picture_.deviceIndependentSize())
            p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture_);
    }
    if (!message_.isEmpty()) {
        const QRect area =
            rect().adjusted(kMessageMargin, kMessageMargin, -kMessageMargin, -kMessageMargin);
        QRect text =
            p.fontMetrics().boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, message_);
        // Readable over a picture too.
        QColor band = palette().color(QPalette::Shadow);
        band.setAlpha(200);
        p.fillRect(text.adjusted(-8, -6, 8, 6), band);
        p.setPen(palette().color(QPalette::BrightText));
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, message_);
    }
}

}  // namespace platform::media
