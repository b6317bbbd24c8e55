/*
 * Paints the player's button glyphs as vector shapes and packs them into icons. PlayerIcon renders
 * a glyph twice, in the palette's active and disabled button text colours; Render sizes the pixmap
 * and maps the drawing box onto it, and Draw lays down the shapes in box units. Nothing is kept
 * between calls, so a changed palette or pixel ratio needs a new icon.
 */
#include "platform/media/player/player_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace platform::media {

namespace {

// Drawn in a 24 x 24 box.
constexpr qreal kBox = 24;

void Draw(QPainter& p, PlayerGlyph glyph, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (glyph) {
        case PlayerGlyph::kPlay: {
            QPainterPath path;
            path.moveTo(7, 4.5);
            path.lineTo(19.5, 12);
            path.lineTo(7, 19.5);
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case PlayerGlyph::kPause:
            p.drawRoundedRect(QRectF(6, 5, 4.5, 14), 1, 1);
            p.drawRoundedRect(QRectF(13.5, 5, 4.5, 14), 1, 1);
            break;
        case PlayerGlyph::kStop:
            p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
            break;
        case PlayerGlyph::kSound:
        case PlayerGlyph::kMuted: {
            QPainterPath speaker;
            speaker.moveTo(3.5, 9);
            speaker.lineTo(7.5, 9);
            speaker.lineTo(12.5, 4.5);
            speaker.lineTo(12.5, 19.5);
            speaker.lineTo(7.5, 15);
            speaker.lineTo(3.5, 15);
            speaker.closeSubpath();
            p.drawPath(speaker);
            // The speaker is a fill without outline, but the waves and the cross are strokes, so
            // the pen comes on and the brush goes off.
            QPen pen(ink, 1.8, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            if (glyph == PlayerGlyph::kSound) {
                // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: -60
                // plus a span of 120 opens each wave to the right, evenly about y = 12.
                p.drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
                p.drawArc(QRectF(9, 5, 11, 14), -60 * 16, 120 * 16);
            } else {
                p.drawLine(QPointF(15.5, 9), QPointF(21, 15));
                p.drawLine(QPointF(21, 9), QPointF(15.5, 15));
            }
            break;
        }
    }
}

QPixmap Render(PlayerGlyph glyph, const QColor& ink, int side, qreal pixel_ratio) {
    const int pixels = qRound(side * pixel_ratio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Side 24 at ratio 1.5 gives 36 pixels and a scale of 1.5.
    p.scale(pixels / kBox, pixels / kBox);
    Draw(p, glyph, ink);
    p.end();
    // Set only after painting, or the painter would apply the ratio on top of the scale above.
    pixmap.setDevicePixelRatio(pixel_ratio);
    return pixmap;
}

}  // namespace

QIcon PlayerIcon(PlayerGlyph glyph, const QPalette& palette, int side, qreal pixel_ratio) {
    QIcon icon;
    icon.addPixmap(
        Render(glyph, palette.color(QPalette::Active, QPalette::ButtonText), side, pixel_ratio),
        QIcon::Normal);
    icon.addPixmap(
        Render(glyph, palette.color(QPalette::Disabled, QPalette::ButtonText), side, pixel_ratio),
        QIcon::Disabled);
    return icon;
}

}  // namespace platform::media
