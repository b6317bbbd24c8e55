#include "veltro/ui/toolbar/toolbar_pictures.h"

#include <algorithm>
#include <array>

#include <QPainter>
#include <QPainterPath>

#include "veltro/ui/toolbar/bmpbtn_container.h"
#include "veltro/ui/toolbar/control_palette.h"
#include "veltro/ui/toolbar/slider_ctl.h"

namespace veltro::toolbar {
namespace {

using namespace palette;

// A picture with nothing in it yet: every pixel transparent.
QImage Clear(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage MakeThumb(QRgb fill, QRgb ring) {
    QImage image = Clear(QSize(kThumbWidth, kThumbHeight));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgb(ring), 1.5));
    painter.setBrush(QColor::fromRgb(fill));
    // A round knob, centred in the thumb's box.
    const qreal side = std::min(kThumbWidth, kThumbHeight) - 2.0;
    painter.drawEllipse(
        QRectF((kThumbWidth - side) / 2.0, (kThumbHeight - side) / 2.0, side, side));
    return image;
}

// Button sizes of the player: the speeds are smaller.
QSize FaceSize(ButtonFace face) {
    switch (face) {
        case ButtonFace::kPlay:
        case ButtonFace::kPause:
        case ButtonFace::kStop:
        case ButtonFace::kTurnOver:
            return QSize(24, 24);
        default:
            return QSize(18, 18);
    }
}

bool IsSpeed(ButtonFace face) {
    return face == ButtonFace::kSpeed1 || face == ButtonFace::kSpeed2 ||
           face == ButtonFace::kSpeed4 || face == ButtonFace::kSpeed8;
}

void DrawSymbol(QPainter& painter, ButtonFace face, QRectF box, QColor ink) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const qreal w = box.width();
    const qreal h = box.height();
    const QPointF o = box.topLeft();
    const auto unit = [&](qreal x, qreal y) {
        constexpr qreal kGlyphShare = 20.0 / 24.0;
        const qreal margin = (1 - kGlyphShare) / 2;
        return o +
               QPointF(w * (margin + kGlyphShare * x / 24), h * (margin + kGlyphShare * y / 24));
    };
    switch (face) {
        // The client's player draws these in a 24-unit box at 20 of a
        // button's 24 pixels: the same shapes here.
        case ButtonFace::kPlay:
            painter.drawPolygon(QPolygonF({unit(7, 4.5), unit(19.5, 12), unit(7, 19.5)}));
            break;
        case ButtonFace::kPause:
            painter.drawRoundedRect(QRectF(unit(6, 5), unit(10.5, 19)), 1, 1);
            painter.drawRoundedRect(QRectF(unit(13.5, 5), unit(18, 19)), 1, 1);
            break;
        case ButtonFace::kStop:
            painter.drawRoundedRect(QRectF(unit(6, 6), unit(18, 18)), 1.5, 1.5);
            break;
        case ButtonFace::kTurnOver:
            // Two chevrons meeting at a mirror line: the picture turned over.
            painter.drawPolygon(
                QPolygonF({o + QPointF(w * 0.5, h * 0.22), o + QPointF(w * 0.74, h * 0.44),
                           o + QPointF(w * 0.26, h * 0.44)}));
            painter.drawPolygon(
                QPolygonF({o + QPointF(w * 0.5, h * 0.78), o + QPointF(w * 0.74, h * 0.56),
                           o + QPointF(w * 0.26, h * 0.56)}));
            break;
        default: {
            const int factor = face == ButtonFace::kSpeed1   ? 1
                               : face == ButtonFace::kSpeed2 ? 2
                               : face == ButtonFace::kSpeed4 ? 4
                                                             : 8;
            QFont font;
            font.setPixelSize(static_cast<int>(h * 0.6));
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
    // Normal, hot, pressed, disabled (grey, as the client's sliders).
    static const std::array<QImage, 4> pictures = {
        MakeThumb(kAccent, kOnAccent),
        MakeThumb(kAccentHot, kOnAccent),
        MakeThumb(kAccentPressed, kOnAccent),
        MakeThumb(kDisabled, kOnAccent),
    };
    return pictures[static_cast<size_t>(look >= 0 && look < 4 ? look : 0)];
}

// Glyphs on the strip, as the client's player draws its buttons: a quiet
// disc under the pointer, the accent when pressed or on.
QImage ButtonPicture(ButtonFace face, int look) {
    const QSize size = FaceSize(face);
    QImage image = Clear(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const auto at = static_cast<size_t>(look & 3);
    const QRectF box(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    // Normal, pressed or on, hover, disabled.
    static const std::array<QRgb, 4> fills = {0, kAccent, kRaised, 0};
    static const std::array<QRgb, 4> inks = {kText, kOnAccent, kAccentPressed, kDisabled};
    if (fills[at] != 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(fills[at]));
        if (IsSpeed(face)) {
            painter.drawRoundedRect(box, 4, 4);
        } else {
            painter.drawEllipse(box);
        }
    }
    DrawSymbol(painter, face, box, QColor::fromRgb(inks[at]));
    return image;
}

}  // namespace veltro::toolbar
