#include "veltro/ui/toolbar/toolbar_pictures.h"

#include <array>

#include <QPainter>
#include <QPainterPath>

#include "veltro/ui/toolbar/bmpbtn_container.h"
#include "veltro/ui/toolbar/slider_ctl.h"

namespace veltro::toolbar {
namespace {

QImage MakeThumb(QColor fill, QColor edge) {
    QImage image(kThumbWidth, kThumbHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(edge);
    painter.setBrush(fill);
    // A small upward arrow-shaped knob.
    const QPolygon knob({QPoint(6, 0), QPoint(12, 5), QPoint(12, 11), QPoint(0, 11), QPoint(0, 5)});
    painter.drawPolygon(knob);
    return image;
}

// Button sizes of the player: the play and pause buttons are larger.
QSize FaceSize(ButtonFace face) {
    switch (face) {
        case ButtonFace::kPlay:
        case ButtonFace::kPause:
            return QSize(36, 36);
        case ButtonFace::kStop:
        case ButtonFace::kTurnOver:
            return QSize(24, 24);
        default:
            return QSize(18, 18);
    }
}

void DrawSymbol(QPainter& painter, ButtonFace face, QRectF box, QColor ink) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const qreal w = box.width();
    const qreal h = box.height();
    const QPointF o = box.topLeft();
    switch (face) {
        case ButtonFace::kPlay:
            painter.drawPolygon(
                QPolygonF({o + QPointF(w * 0.38, h * 0.28), o + QPointF(w * 0.74, h * 0.5),
                           o + QPointF(w * 0.38, h * 0.72)}));
            break;
        case ButtonFace::kPause:
            painter.drawRect(QRectF(o + QPointF(w * 0.33, h * 0.28), QSizeF(w * 0.12, h * 0.44)));
            painter.drawRect(QRectF(o + QPointF(w * 0.55, h * 0.28), QSizeF(w * 0.12, h * 0.44)));
            break;
        case ButtonFace::kStop:
            painter.drawRect(QRectF(o + QPointF(w * 0.3, h * 0.3), QSizeF(w * 0.4, h * 0.4)));
            break;
        case ButtonFace::kTurnOver:
            painter.drawPolygon(
                QPolygonF({o + QPointF(w * 0.5, h * 0.2), o + QPointF(w * 0.75, h * 0.45),
                           o + QPointF(w * 0.25, h * 0.45)}));
            painter.drawPolygon(
                QPolygonF({o + QPointF(w * 0.5, h * 0.8), o + QPointF(w * 0.75, h * 0.55),
                           o + QPointF(w * 0.25, h * 0.55)}));
            break;
        default: {
            const int factor = face == ButtonFace::kSpeed1   ? 1
                               : face == ButtonFace::kSpeed2 ? 2
                               : face == ButtonFace::kSpeed4 ? 4
                                                             : 8;
            QFont font;
            font.setPixelSize(static_cast<int>(h * 0.55));
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(ink);
            painter.drawText(box, Qt::AlignCenter, QString::number(factor));
            break;
        }
    }
}

}  // namespace

const QImage& SliderThumbPicture(int look) {
    static const std::array<QImage, 3> pictures = {
        WhiteTransparent(MakeThumb(QColor(200, 200, 200), QColor(90, 90, 90))),
        WhiteTransparent(MakeThumb(QColor(235, 235, 235), QColor(60, 60, 60))),
        WhiteTransparent(MakeThumb(QColor(150, 150, 150), QColor(40, 40, 40))),
    };
    return pictures[static_cast<size_t>(look >= 0 && look < 3 ? look : 0)];
}

QImage ButtonPicture(ButtonFace face, int look) {
    const QSize size = FaceSize(face);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    static const std::array<QColor, 4> fills = {QColor(70, 70, 70), QColor(40, 110, 40),
                                                QColor(100, 100, 100), QColor(170, 170, 170)};
    static const std::array<QColor, 4> inks = {QColor(235, 235, 235), QColor(255, 255, 255),
                                               QColor(255, 255, 255), QColor(210, 210, 210)};
    const auto at = static_cast<size_t>(look & 3);
    const QRectF box(1, 1, size.width() - 2, size.height() - 2);
    painter.setPen(QColor(30, 30, 30));
    painter.setBrush(fills[at]);
    painter.drawEllipse(box);
    DrawSymbol(painter, face, box, inks[at]);
    return image;
}

QImage PanelPicture() {
    QImage image(502, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 0, 50);
    shade.setColorAt(0, QColor(58, 58, 58));
    shade.setColorAt(1, QColor(28, 28, 28));
    painter.fillRect(image.rect(), shade);
    return image;
}

}  // namespace veltro::toolbar
