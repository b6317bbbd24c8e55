/*
 * Paints one pictogram into a rectangle with plain QPainter strokes, arcs and a few filled shapes.
 * The drawing function first cuts the rectangle down to a centred square, sets a pen whose width
 * follows the square's side, then switches on the glyph. Each shape is written in fractions of
 * that square, which one small helper turns into painter coordinates, while radii and arrow sizes
 * are fractions of its side. A second helper adds the two barbs of an arrow. Painter state is
 * saved before the switch and restored after it, so the caller's pen, brush and hints come back
 * unchanged.
 */
#include "glyphs.h"

#include <QPainterPath>
#include <cmath>

namespace skin_art {
namespace {

// Maps a fraction of `b` to painter coordinates, with (0, 0) at the top left and y growing
// downwards. Nothing is clamped, so a value above 1 lands outside the box.
QPointF at(const QRectF& b, double x, double y) {
    return {b.left() + x * b.width(), b.top() + y * b.height()};
}

// Draws two strokes from `tip` back along the reverse of `angle_deg`, each 0.6 rad (about 34
// degrees) off it. As y grows downwards, 0 points right, 90 down and -90 up. With the tip at (10,
// 10), angle 0 and size 10, the barbs end near (1.7, 15.6) and (1.7, 4.4).
void arrow_head(QPainter& p, QPointF tip, double angle_deg, double size) {
    const double a = angle_deg * M_PI / 180.0;
    const QPointF back1(tip.x() - size * std::cos(a - 0.6), tip.y() - size * std::sin(a - 0.6));
    const QPointF back2(tip.x() - size * std::cos(a + 0.6), tip.y() - size * std::sin(a + 0.6));
    p.drawLine(tip, back1);
    p.drawLine(tip, back2);
}

}  // namespace

void DrawGlyph(QPainter& p, const QRectF& outer, Glyph glyph, const QColor& color) {
    // The shorter side decides, so circles stay round in a wide box: 100 x 40 gives a 40 x 40
    // square starting 30 in from the left.
    const double side = std::min(outer.width(), outer.height());
    const QRectF b(outer.center().x() - side / 2, outer.center().y() - side / 2, side, side);
    // One twelfth of the side, but at least 1.5 so small icons stay visible: a side of 48 gives 4,
    // a side of 12 would give 1 and is raised to 1.5.
    const double w = std::max(1.5, side / 12.0);
    // Paired with the restore at the end. Cases must leave by `break`, not `return`, or the pen
    // and brush set here would leak into the caller's drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Callers often arrive with a brush still set for a button's back; without this the outlined
    // shapes would be filled with it.
    p.setBrush(Qt::NoBrush);
    // There is no default branch, so a compiler with switch warnings on can point out a new glyph
    // that has no case here. Such a value would draw nothing.
    switch (glyph) {
        case Glyph::kNone:
            break;
        case Glyph::kFullScreen: {
            const double e = 0.2, f = 0.42;
            // Each entry is a corner and the signs that point from it to the middle. The arms are
            // f - e = 0.22 of the side: at a side of 100 the first corner is (20, 20) with arms to
            // (42, 20) and (20, 42).
            for (auto [cx, cy, dx, dy] : {std::array<double, 4>{e, e, 1, 1},
                                          {1 - e, e, -1, 1},
                                          {e, 1 - e, 1, -1},
                                          {1 - e, 1 - e, -1, -1}}) {
                QPointF c = at(b, cx, cy);
                p.drawLine(c, c + QPointF(dx * (f - e) * side, 0));
                p.drawLine(c, c + QPointF(0, dy * (f - e) * side));
            }
            break;
        }
        case Glyph::kGear: {
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.14, side * 0.14);
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.27, side * 0.27);
            // Eight teeth, 45 degrees apart, run outwards from the outer ring at 0.27 to 0.38.
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                p.drawLine(at(b, 0.5 + 0.27 * std::cos(a), 0.5 + 0.27 * std::sin(a)),
                           at(b, 0.5 + 0.38 * std::cos(a), 0.5 + 0.38 * std::sin(a)));
            }
            break;
        }
        case Glyph::kZoomIn:
        case Glyph::kZoomOut: {
            p.drawEllipse(at(b, 0.44, 0.44), side * 0.24, side * 0.24);
            // The handle starts about 0.25 from the lens centre along the diagonal, just outside
            // the lens radius of 0.24.
            p.drawLine(at(b, 0.62, 0.62), at(b, 0.82, 0.82));
            p.drawLine(at(b, 0.33, 0.44), at(b, 0.55, 0.44));
            // Both zoom glyphs share the horizontal stroke; the vertical one turns the minus into
            // a plus.
            if (glyph == Glyph::kZoomIn) p.drawLine(at(b, 0.44, 0.33), at(b, 0.44, 0.55));
            break;
        }
        case Glyph::kFocusNear:
        case Glyph::kFocusFar: {
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.12, side * 0.12);
            // The near and far glyphs differ only in how far the four arcs stand from the middle.
            const double r = glyph == Glyph::kFocusNear ? 0.22 : 0.34;
            for (int i = 0; i < 4; ++i) {
                const double a = i * M_PI / 2 + M_PI / 4;
                QPointF c = at(b, 0.5 + r * std::cos(a), 0.5 + r * std::sin(a));
                // Qt counts arc angles counter-clockwise in sixteenths of a degree, while `a` runs
                // clockwise on screen, hence the minus. Starting 90 degrees before the outward
                // direction and spanning 180 makes the arc bulge outwards: for a = 45 it runs from
                // -135 to 45, centred on the lower right.
                p.drawArc(
                    QRectF(c.x() - side * 0.08, c.y() - side * 0.08, side * 0.16, side * 0.16),
                    static_cast<int>((-a * 180 / M_PI - 90) * 16), 180 * 16);
            }
            break;
        }
        case Glyph::kIrisOpen:
        case Glyph::kIrisClose: {
            const double r = glyph == Glyph::kIrisOpen ? 0.34 : 0.34;
            p.drawEllipse(at(b, 0.5, 0.5), side * r, side * r);
            // The filled disc in the middle tells the two glyphs apart: 0.2 of the side for open,
            // 0.08 for close.
            const double inner = glyph == Glyph::kIrisOpen ? 0.2 : 0.08;
            p.setBrush(color);
            p.drawEllipse(at(b, 0.5, 0.5), side * inner, side * inner);
            break;
        }
        case Glyph::kPanTilt: {
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.36, side * 0.36);
            p.setBrush(color);
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.08, side * 0.08);
            p.setBrush(Qt::NoBrush);
            // The tips stand 0.3 from the centre, inside the ring of 0.36, one for each direction.
            arrow_head(p, at(b, 0.5, 0.2), -90, side * 0.1);
            arrow_head(p, at(b, 0.5, 0.8), 90, side * 0.1);
            arrow_head(p, at(b, 0.2, 0.5), 180, side * 0.1);
            arrow_head(p, at(b, 0.8, 0.5), 0, side * 0.1);
            break;
        }
        // A plus is the vertical stroke followed by the minus case's horizontal one.
        case Glyph::kPlus:
            p.drawLine(at(b, 0.5, 0.25), at(b, 0.5, 0.75));
            [[fallthrough]];
        case Glyph::kMinus:
            p.drawLine(at(b, 0.25, 0.5), at(b, 0.75, 0.5));
            break;
        case Glyph::kClose:
            p.drawLine(at(b, 0.3, 0.3), at(b, 0.7, 0.7));
            p.drawLine(at(b, 0.7, 0.3), at(b, 0.3, 0.7));
            break;
        case Glyph::kCheck:
            p.drawPolyline(QPolygonF({at(b, 0.24, 0.52), at(b, 0.43, 0.7), at(b, 0.77, 0.3)}));
            break;
        case Glyph::kArrowLeft:
            p.drawLine(at(b, 0.25, 0.5), at(b, 0.75, 0.5));
            // The tip lies on the end of the shaft, so the barbs fold back over it; the other
            // three arrows are built the same way.
            arrow_head(p, at(b, 0.25, 0.5), 180, side * 0.2);
            break;
        case Glyph::kArrowRight:
            p.drawLine(at(b, 0.25, 0.5), at(b, 0.75, 0.5));
            arrow_head(p, at(b, 0.75, 0.5), 0, side * 0.2);
            break;
        case Glyph::kArrowUp:
            p.drawLine(at(b, 0.5, 0.25), at(b, 0.5, 0.75));
            arrow_head(p, at(b, 0.5, 0.25), -90, side * 0.2);
            break;
        case Glyph::kArrowDown:
            p.drawLine(at(b, 0.5, 0.25), at(b, 0.5, 0.75));
            arrow_head(p, at(b, 0.5, 0.75), 90, side * 0.2);
            break;
        case Glyph::kTriangleRight: {
            // The pen still outlines the filled triangle, which rounds its corners and grows it by
            // half a stroke.
            p.setBrush(color);
            p.drawPolygon(QPolygonF({at(b, 0.3, 0.2), at(b, 0.75, 0.5), at(b, 0.3, 0.8)}));
            break;
        }
        case Glyph::kRefresh: {
            const QRectF ring(at(b, 0.22, 0.22), at(b, 0.78, 0.78));
            // The arc starts at 30 degrees and runs 300 counter-clockwise to 330, leaving a 60
            // degree gap on the right.
            p.drawArc(ring, 30 * 16, 300 * 16);
            // An angle of -30 degrees with y downwards is the arc's own start at Qt's +30, so the
            // tip sits at about (0.74, 0.36).
            arrow_head(p, at(b, 0.5 + 0.28 * std::cos(-M_PI / 6), 0.5 + 0.28 * std::sin(-M_PI / 6)),
                       -60, side * 0.14);
            break;
        }
        case Glyph::kCamera: {
            p.drawRoundedRect(QRectF(at(b, 0.15, 0.3), at(b, 0.85, 0.78)), side * 0.06,
                              side * 0.06);
            // Three strokes form the hump; its bottom is left open because the body's top edge at
            // 0.3 closes it.
            p.drawLine(at(b, 0.36, 0.3), at(b, 0.42, 0.2));
            p.drawLine(at(b, 0.42, 0.2), at(b, 0.58, 0.2));
            p.drawLine(at(b, 0.58, 0.2), at(b, 0.64, 0.3));
            p.drawEllipse(at(b, 0.5, 0.54), side * 0.14, side * 0.14);
            break;
        }
        case Glyph::kVideo: {
            p.drawRoundedRect(QRectF(at(b, 0.12, 0.28), at(b, 0.64, 0.72)), side * 0.06,
                              side * 0.06);
            p.drawPolygon(QPolygonF(
                {at(b, 0.66, 0.44), at(b, 0.88, 0.3), at(b, 0.88, 0.7), at(b, 0.66, 0.56)}));
            break;
        }
        case Glyph::kPhoto:
        case Glyph::kImage: {
            p.drawRoundedRect(QRectF(at(b, 0.15, 0.2), at(b, 0.85, 0.8)), side * 0.06, side * 0.06);
            // The ridge line begins and ends on the frame's left and right edges, 0.15 and 0.85.
            p.drawPolyline(QPolygonF({at(b, 0.15, 0.72), at(b, 0.4, 0.48), at(b, 0.58, 0.64),
                                      at(b, 0.7, 0.54), at(b, 0.85, 0.68)}));
            p.drawEllipse(at(b, 0.66, 0.36), side * 0.05, side * 0.05);
            break;
        }
        case Glyph::kGrid4: {
            // Squares of 0.29 at 0.18 and 0.53 leave a gap of 0.06 and equal margins of 0.18 on
            // both sides.
            for (double x : {0.18, 0.53})
                for (double y : {0.18, 0.53})
                    p.drawRoundedRect(QRectF(at(b, x, y), at(b, x + 0.29, y + 0.29)), side * 0.03,
                                      side * 0.03);
            break;
        }
        case Glyph::kGrid9:
        case Glyph::kGrid16: {
            // A frame ruled into three or four rows and columns: at a
            // button's size separate squares would run together.
            const int n = glyph == Glyph::kGrid9 ? 3 : 4;
            const double lo = 0.1, hi = 0.9;
            // Thinner than the shared pen, since up to five parallel lines must stay apart. Flat
            // caps keep the rules from poking through the frame, and mitred joins keep its corners
            // square.
            p.setPen(
                QPen(color, std::max(1.0, side / 18.0), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawRect(QRectF(at(b, lo, lo), at(b, hi, hi)));
            for (int i = 1; i < n; ++i) {
                // The loop starts at 1 because the frame already draws the outer lines. Three
                // columns put rules at about 0.37 and 0.63, four at 0.3, 0.5 and 0.7.
                const double v = lo + (hi - lo) * i / n;
                p.drawLine(at(b, v, lo), at(b, v, hi));
                p.drawLine(at(b, lo, v), at(b, hi, v));
            }
            break;
        }
        case Glyph::kSingle:
            p.drawRoundedRect(QRectF(at(b, 0.18, 0.18), at(b, 0.82, 0.82)), side * 0.05,
                              side * 0.05);
            break;
        case Glyph::kTrash: {
            p.drawLine(at(b, 0.2, 0.28), at(b, 0.8, 0.28));
            p.drawLine(at(b, 0.4, 0.28), at(b, 0.42, 0.18));
            p.drawLine(at(b, 0.42, 0.18), at(b, 0.58, 0.18));
            p.drawLine(at(b, 0.58, 0.18), at(b, 0.6, 0.28));
            // The can is an open polyline: the lid's line at 0.28 closes its top.
            p.drawPolyline(QPolygonF(
                {at(b, 0.28, 0.28), at(b, 0.32, 0.82), at(b, 0.68, 0.82), at(b, 0.72, 0.28)}));
            p.drawLine(at(b, 0.44, 0.4), at(b, 0.44, 0.7));
            p.drawLine(at(b, 0.56, 0.4), at(b, 0.56, 0.7));
            break;
        }
        case Glyph::kInfo: {
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.36, side * 0.36);
            p.drawLine(at(b, 0.5, 0.45), at(b, 0.5, 0.7));
            p.setBrush(color);
            p.drawEllipse(at(b, 0.5, 0.32), side * 0.03, side * 0.03);
            break;
        }
        case Glyph::kHome:
            p.drawPolyline(QPolygonF({at(b, 0.15, 0.5), at(b, 0.5, 0.18), at(b, 0.85, 0.5)}));
            p.drawPolyline(QPolygonF(
                {at(b, 0.25, 0.42), at(b, 0.25, 0.82), at(b, 0.75, 0.82), at(b, 0.75, 0.42)}));
            p.drawRect(QRectF(at(b, 0.43, 0.6), at(b, 0.57, 0.82)));
            break;
        case Glyph::kCloud: {
            QPainterPath path;
            // Path arcs take whole degrees, unlike `drawArc`, and a negative sweep runs clockwise.
            // The outline starts at the bottom of the left circle, goes round its left side, over
            // the large middle circle and down the right one to (0.75, 0.72); closing it draws the
            // flat base.
            path.moveTo(at(b, 0.25, 0.72));
            path.arcTo(QRectF(at(b, 0.1, 0.42), at(b, 0.4, 0.72)), 270, -180);
            path.arcTo(QRectF(at(b, 0.28, 0.22), at(b, 0.68, 0.62)), 160, -150);
            path.arcTo(QRectF(at(b, 0.6, 0.42), at(b, 0.9, 0.72)), 90, -180);
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case Glyph::kBell: {
            QPainterPath path;
            path.moveTo(at(b, 0.22, 0.7));
            path.lineTo(at(b, 0.3, 0.6));
            path.lineTo(at(b, 0.3, 0.42));
            // The dome's arc starts at (0.3, 0.4); `arcTo` first joins it to the current point
            // with a short line, so the outline has no break.
            path.arcTo(QRectF(at(b, 0.3, 0.2), at(b, 0.7, 0.6)), 180, -180);
            path.lineTo(at(b, 0.7, 0.6));
            path.lineTo(at(b, 0.78, 0.7));
            path.closeSubpath();
            p.drawPath(path);
            p.drawArc(QRectF(at(b, 0.42, 0.66), at(b, 0.58, 0.82)), 180 * 16, 180 * 16);
            break;
        }
        case Glyph::kMessage:
        case Glyph::kMail: {
            p.drawRoundedRect(QRectF(at(b, 0.14, 0.24), at(b, 0.86, 0.76)), side * 0.05,
                              side * 0.05);
            p.drawPolyline(QPolygonF({at(b, 0.16, 0.28), at(b, 0.5, 0.54), at(b, 0.84, 0.28)}));
            break;
        }
        case Glyph::kClock:
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.34, side * 0.34);
            p.drawPolyline(QPolygonF({at(b, 0.5, 0.3), at(b, 0.5, 0.5), at(b, 0.64, 0.6)}));
            break;
        case Glyph::kPower:
            // From 120 degrees the arc runs 300 to end at 60, which leaves a gap centred on the
            // top for the stem.
            p.drawArc(QRectF(at(b, 0.2, 0.22), at(b, 0.8, 0.82)), 120 * 16, 300 * 16);
            p.drawLine(at(b, 0.5, 0.15), at(b, 0.5, 0.48));
            break;
        case Glyph::kWifi:
            // Three quarter arcs share the centre (0.5, 0.72), so they spread evenly from the dot.
            for (double r : {0.14, 0.26, 0.38})
                p.drawArc(QRectF(at(b, 0.5 - r, 0.72 - r), at(b, 0.5 + r, 0.72 + r)), 45 * 16,
                          90 * 16);
            p.setBrush(color);
            p.drawEllipse(at(b, 0.5, 0.74), side * 0.04, side * 0.04);
            break;
        case Glyph::kNetwork: {
            p.drawRect(QRectF(at(b, 0.38, 0.15), at(b, 0.62, 0.35)));
            p.drawRect(QRectF(at(b, 0.12, 0.65), at(b, 0.36, 0.85)));
            p.drawRect(QRectF(at(b, 0.64, 0.65), at(b, 0.88, 0.85)));
            p.drawLine(at(b, 0.5, 0.35), at(b, 0.5, 0.5));
            p.drawLine(at(b, 0.24, 0.5), at(b, 0.76, 0.5));
            p.drawLine(at(b, 0.24, 0.5), at(b, 0.24, 0.65));
            p.drawLine(at(b, 0.76, 0.5), at(b, 0.76, 0.65));
            break;
        }
        case Glyph::kCalendar:
            p.drawRoundedRect(QRectF(at(b, 0.16, 0.22), at(b, 0.84, 0.84)), side * 0.05,
                              side * 0.05);
            p.drawLine(at(b, 0.16, 0.4), at(b, 0.84, 0.4));
            p.drawLine(at(b, 0.34, 0.14), at(b, 0.34, 0.28));
            p.drawLine(at(b, 0.66, 0.14), at(b, 0.66, 0.28));
            break;
        case Glyph::kDisk:
            p.drawRoundedRect(QRectF(at(b, 0.14, 0.3), at(b, 0.86, 0.7)), side * 0.08, side * 0.08);
            p.setBrush(color);
            p.drawEllipse(at(b, 0.72, 0.5), side * 0.04, side * 0.04);
            break;
        case Glyph::kList:
            for (double y : {0.3, 0.5, 0.7}) {
                p.drawLine(at(b, 0.34, y), at(b, 0.8, y));
                // A single point shows as a round bullet as wide as the stroke, thanks to the
                // pen's round cap.
                p.drawPoint(at(b, 0.2, y));
            }
            break;
        case Glyph::kShield: {
            QPainterPath path;
            // The two curves mirror each other and meet at the bottom point; closing the path adds
            // the left shoulder.
            path.moveTo(at(b, 0.5, 0.14));
            path.lineTo(at(b, 0.8, 0.26));
            path.cubicTo(at(b, 0.8, 0.6), at(b, 0.65, 0.78), at(b, 0.5, 0.86));
            path.cubicTo(at(b, 0.35, 0.78), at(b, 0.2, 0.6), at(b, 0.2, 0.26));
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case Glyph::kSliders:
            // Each pair is a track's x and its knob's height. Naming the type of the first pair
            // lets the compiler deduce the list's type for the rest.
            for (auto [x, y] : {std::pair{0.3, 0.35}, {0.5, 0.62}, {0.7, 0.42}}) {
                p.drawLine(at(b, x, 0.18), at(b, x, 0.82));
                p.setBrush(color);
                p.drawEllipse(at(b, x, y), side * 0.06, side * 0.06);
            }
            break;
        case Glyph::kSun:
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.14, side * 0.14);
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                p.drawLine(at(b, 0.5 + 0.24 * std::cos(a), 0.5 + 0.24 * std::sin(a)),
                           at(b, 0.5 + 0.34 * std::cos(a), 0.5 + 0.34 * std::sin(a)));
            }
            break;
        case Glyph::kContrast: {
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.32, side * 0.32);
            QPainterPath half;
            // From the top of the circle the arc runs clockwise down its right side, and closing
            // the path returns along the vertical diameter, so the right half is filled.
            half.moveTo(at(b, 0.5, 0.18));
            half.arcTo(QRectF(at(b, 0.18, 0.18), at(b, 0.82, 0.82)), 90, -180);
            half.closeSubpath();
            p.fillPath(half, color);
            break;
        }
        case Glyph::kDrop: {
            QPainterPath path;
            path.moveTo(at(b, 0.5, 0.14));
            path.cubicTo(at(b, 0.62, 0.34), at(b, 0.76, 0.48), at(b, 0.76, 0.6));
            // The lower half circle joins (0.76, 0.6) to (0.24, 0.6) through the bottom, where the
            // two mirrored side curves end.
            path.arcTo(QRectF(at(b, 0.24, 0.34), at(b, 0.76, 0.86)), 0, -180);
            path.cubicTo(at(b, 0.24, 0.48), at(b, 0.38, 0.34), at(b, 0.5, 0.14));
            p.drawPath(path);
            break;
        }
        case Glyph::kPalette:
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.34, side * 0.34);
            // These have no brush, but the stroke reaches a little further inwards than the radius
            // of 0.04, so at the usual width they come out solid.
            for (auto [x, y] : {std::pair{0.36, 0.38}, {0.56, 0.3}, {0.68, 0.48}})
                p.drawEllipse(at(b, x, y), side * 0.04, side * 0.04);
            break;
        case Glyph::kPlay:
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.36, side * 0.36);
            p.setBrush(color);
            p.drawPolygon(QPolygonF({at(b, 0.42, 0.34), at(b, 0.66, 0.5), at(b, 0.42, 0.66)}));
            break;
        case Glyph::kDot:
            p.setBrush(color);
            p.drawEllipse(at(b, 0.5, 0.5), side * 0.3, side * 0.3);
            break;
        case Glyph::kUser:
            p.drawEllipse(at(b, 0.5, 0.36), side * 0.14, side * 0.14);
            // The arc's rectangle reaches below the square, to 1.08, but only its upper half is
            // drawn, down to 0.82.
            p.drawArc(QRectF(at(b, 0.24, 0.56), at(b, 0.76, 1.08)), 0, 180 * 16);
            break;
        case Glyph::kLock:
            p.drawRoundedRect(QRectF(at(b, 0.24, 0.46), at(b, 0.76, 0.84)), side * 0.05,
                              side * 0.05);
            p.drawArc(QRectF(at(b, 0.34, 0.2), at(b, 0.66, 0.6)), 0, 180 * 16);
            break;
    }
    p.restore();
}

}  // namespace skin_art
