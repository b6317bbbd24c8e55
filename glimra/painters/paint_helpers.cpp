/*
 * Draws skin bitmaps in two steps: pure geometry functions build a list of destination/source
 * pairs, and draw_pieces sends that list to the QPainter. For small targets the geometry may hold
 * middles of zero or negative size, which draw_pieces drops. Drawing with a key takes its pixels
 * from the bitmap's keyed image, opaque drawing from the plain one. CBeautyMemDC is the separate,
 * pixel-level half: Begin allocates a buffer, the copy and replace calls act on it while it is
 * active, and End optionally writes it to the target before releasing it.
 */
#include "glimra/painters/paint_helpers.h"

namespace glimra {
namespace {

void add(std::vector<Piece>& out, QRect dst, QRect src) {
    out.push_back({dst, src});
}

// Repeats an unscaled tile of `src` along a span from `dst`'s start:
// span / extent + 1 tiles, the last one running past the span's end.
void add_tiles(std::vector<Piece>& out, QRect dst, QRect src, bool horizontal) {
    const int extent = horizontal ? src.width() : src.height();
    const int span = horizontal ? dst.width() : dst.height();
    // A zero extent would divide by zero below. A negative span has to be caught as well, since -5
    // / 10 + 1 would still yield one tile.
    if (extent <= 0 || span < 0) return;
    // With an extent of 10, a span of 25 gives 3 tiles covering 30 pixels. A span of 20 also gives
    // 3, the third lying wholly past the end, so the caller must paint whatever should hide the
    // overrun afterwards.
    const int count = span / extent + 1;
    for (int i = 0; i < count; ++i) {
        const QRect tile = horizontal
                               ? QRect(dst.left() + i * extent, dst.top(), extent, dst.height())
                               : QRect(dst.left(), dst.top() + i * extent, dst.width(), extent);
        add(out, tile, src);
    }
}

const QImage& source_of(const SkinBitmap& bitmap, QRgb key, bool transparent) {
    return transparent ? bitmap.keyed(key) : bitmap.image();
}

}  // namespace

// The corners keep their source size while the edges and the centre take up the difference. With a
// target 100 wide at x = 10 and margins of 4, the top edge starts at 14 and is 110 - 4 - 10 - 4 =
// 92 wide. A target 6 wide gives that edge a width of -2, so it is not drawn, and the two 4-pixel
// corners overlap by 2.
std::vector<Piece> nine_grid_pieces(QSize bitmap, QRect dst, Margins m, bool with_centre) {
    const int bw = bitmap.width(), bh = bitmap.height();
    // R and B are one past the last pixel. QRect::right() and bottom() return the last pixel
    // itself, so using them here would make every right and bottom piece sit one pixel short.
    const int L = dst.left(), T = dst.top(), R = dst.left() + dst.width(),
              B = dst.top() + dst.height();
    std::vector<Piece> out;
    add(out, QRect(L, T, m.left, m.top), QRect(0, 0, m.left, m.top));
    add(out, QRect(R - m.right, T, m.right, m.top), QRect(bw - m.right, 0, m.right, m.top));
    add(out, QRect(L + m.left, T, R - m.right - L - m.left, m.top),
        QRect(m.left, 0, bw - m.left - m.right, m.top));
    add(out, QRect(L, T + m.top, m.left, B - m.bottom - T - m.top),
        QRect(0, m.top, m.left, bh - m.top - m.bottom));
    add(out, QRect(L, B - m.bottom, m.left, m.bottom), QRect(0, bh - m.bottom, m.left, m.bottom));
    add(out, QRect(L + m.left, B - m.bottom, R - m.right - L - m.left, m.bottom),
        QRect(m.left, bh - m.bottom, bw - m.left - m.right, m.bottom));
    add(out, QRect(R - m.right, B - m.bottom, m.right, m.bottom),
        QRect(bw - m.right, bh - m.bottom, m.right, m.bottom));
    add(out, QRect(R - m.right, T + m.top, m.right, B - m.bottom - T - m.top),
        QRect(bw - m.right, m.top, m.right, bh - m.top - m.bottom));
    if (with_centre)
        add(out, QRect(L + m.left, T + m.top, R - m.right - L - m.left, B - m.bottom - T - m.top),
            QRect(m.left, m.top, bw - m.left - m.right, bh - m.top - m.bottom));
    return out;
}

// The top corners are cl and cr wide, independent of the side borders, so caption artwork can be
// wider than the frame below it. The sides and bottom corners use the margins.
std::vector<Piece> caption_frame_pieces(QSize bitmap, QRect dst, Margins m, int cl, int cr,
                                        bool tiled) {
    const int bw = bitmap.width(), bh = bitmap.height();
    const int L = dst.left(), T = dst.top(), W = dst.width(), H = dst.height();
    const int R = L + W, B = T + H;
    const Piece top_left{QRect(L, T, cl, m.top), QRect(0, 0, cl, m.top)};
    const Piece top_right{QRect(R - cr, T, cr, m.top), QRect(bw - cr, 0, cr, m.top)};
    const Piece top{QRect(L + cl, T, W - cl - cr, m.top), QRect(cl, 0, bw - cl - cr, m.top)};
    const Piece left{QRect(L, T + m.top, m.left, H - m.top - m.bottom),
                     QRect(0, m.top, m.left, bh - m.top - m.bottom)};
    const Piece right{QRect(R - m.right, T + m.top, m.right, H - m.top - m.bottom),
                      QRect(bw - m.right, m.top, m.right, bh - m.top - m.bottom)};
    const Piece bottom_left{QRect(L, B - m.bottom, m.left, m.bottom),
                            QRect(0, bh - m.bottom, m.left, m.bottom)};
    const Piece bottom_right{QRect(R - m.right, B - m.bottom, m.right, m.bottom),
                             QRect(bw - m.right, bh - m.bottom, m.right, m.bottom)};
    // The first row of the bottom border is left to what lies beneath.
    const Piece bottom{QRect(L + m.left, B - m.bottom + 1, W - m.left - m.right, m.bottom - 1),
                       QRect(m.left, bh - m.bottom + 1, bw - m.left - m.right, m.bottom - 1)};
    std::vector<Piece> out;
    // Stretched middles end exactly where the corners begin, so the order matters little here,
    // unlike in the tiled branch.
    if (!tiled) {
        for (const Piece& p :
             {top_left, top_right, top, left, bottom_left, bottom, bottom_right, right})
            out.push_back(p);
        return out;
    }
    add_tiles(out, top.dst, top.src, true);
    add_tiles(out, bottom.dst, bottom.src, true);
    add_tiles(out, left.dst, left.src, false);
    add_tiles(out, right.dst, right.src, false);
    // Corners come last because the final tile of a middle runs into the corner area, and drawing
    // them earlier would leave that tile on top.
    for (const Piece& p : {top_left, top_right, bottom_left, bottom_right})
        out.push_back(p);
    return out;
}

std::vector<Piece> tiled_pieces(QSize bitmap, QRect dst, bool vertical) {
    std::vector<Piece> out;
    const QRect whole(QPoint(0, 0), bitmap);
    const int extent = vertical ? bitmap.height() : bitmap.width();
    if (extent <= 0) return out;
    // The division rounds down, so no tile crosses the end of the target: a height of 50 with a
    // 16-pixel bitmap gives 3 tiles and leaves 2 rows. Across the other axis each tile is
    // stretched to the target's full size.
    const int n = (vertical ? dst.height() : dst.width()) / extent;
    for (int i = 0; i < n; ++i) {
        if (vertical)
            add(out, QRect(dst.left(), dst.top() + i * extent, dst.width(), extent), whole);
        else
            add(out, QRect(dst.left() + i * extent, dst.top(), extent, dst.height()), whole);
    }
    return out;
}

// Changes the painter's render hint between save and restore, so the caller's own setting survives
// the call.
void draw_pieces(QPainter& painter, const QImage& image, const std::vector<Piece>& pieces) {
    if (image.isNull()) return;
    painter.save();
    // Smooth scaling would blend neighbouring pixels, which blurs the artwork and mixes colours
    // across a piece's edge.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Piece& p : pieces) {
        if (p.dst.width() <= 0 || p.dst.height() <= 0 || p.src.width() <= 0 || p.src.height() <= 0)
            continue;
        painter.drawImage(p.dst, image, p.src);
    }
    painter.restore();
}

// The size is cut to 8 bits before it becomes four equal margins, so -1 acts as 255.
void DrawNineGrid(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, int corner) {
    DrawNineGridMargins(p, bitmap, dst, key, Margins::uniform(corner_bits(corner)));
}

// Takes the plain image, so pixels in the key colour are painted like any other.
void DrawNineGridOpaque(QPainter& p, const SkinBitmap& bitmap, QRect dst, int corner) {
    if (bitmap.empty()) return;
    draw_pieces(
        p, bitmap.image(),
        nine_grid_pieces(bitmap.image().size(), dst, Margins::uniform(corner_bits(corner))));
}

// The pieces are measured on the plain image but cut from the keyed one, which therefore must have
// the same size.
void DrawNineGridMargins(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, Margins m) {
    if (bitmap.empty()) return;
    draw_pieces(p, source_of(bitmap, key, true), nine_grid_pieces(bitmap.image().size(), dst, m));
}

void DrawFrameGrid(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, int corner) {
    DrawFrameGridMargins(p, bitmap, dst, key, Margins::uniform(corner_bits(corner)));
}

// Leaves out the centre piece, so whatever is already painted inside the frame stays visible.
void DrawFrameGridMargins(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, Margins m) {
    if (bitmap.empty()) return;
    draw_pieces(p, source_of(bitmap, key, true),
                nine_grid_pieces(bitmap.image().size(), dst, m, false));
}

void DrawCaptionFrame(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, Margins m,
                      int caption_left, int caption_right, int tile) {
    if (bitmap.empty()) return;
    draw_pieces(p, source_of(bitmap, key, true),
                caption_frame_pieces(bitmap.image().size(), dst, m, caption_left, caption_right,
                                     tile == 1));
}

void StretchBitmapCentre(QPainter& p, const SkinBitmap& bitmap, QRect dst, int inset) {
    StretchBitmapInterior(p, bitmap, dst, Margins::uniform(inset));
}

// The insets apply to the source alone; the target is filled to its edges. A 20 x 10 bitmap with
// insets of 3 is read from (3, 3) at 14 x 4. Insets that meet or cross leave no source area, and
// nothing is drawn.
void StretchBitmapInterior(QPainter& p, const SkinBitmap& bitmap, QRect dst, Margins in) {
    if (bitmap.empty()) return;
    const QRect src(in.left, in.top, bitmap.width() - in.left - in.right,
                    bitmap.height() - in.top - in.bottom);
    draw_pieces(p, bitmap.image(), {Piece{dst, src}});
}

void DrawBitmapPart(QPainter& p, const SkinBitmap& bitmap, QPoint at, QSize size, QPoint src) {
    if (bitmap.empty()) return;
    draw_pieces(p, bitmap.image(), {Piece{QRect(at, size), QRect(src, size)}});
}

void DrawTiledBitmap(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, bool vertical) {
    if (bitmap.empty()) return;
    draw_pieces(p, source_of(bitmap, key, true),
                tiled_pieces(bitmap.image().size(), dst, vertical));
}

// Matches whole 32-bit pixels with the alpha forced to 255, so a translucent pixel of the same
// colour is left alone. Replaced pixels become fully opaque.
void replace_color(QImage& image, QRect rect, QRgb from, QRgb to) {
    // Clipping to the image keeps the raw line access below within its bounds, whatever rectangle
    // the caller passes.
    const QRect area = rect.intersected(image.rect());
    // The lines are read as 32-bit QRgb values, so an image of another depth is left unchanged.
    if (area.isEmpty() || image.depth() != 32) return;
    const QRgb match = from | 0xFF000000u, fill = to | 0xFF000000u;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (line[x] == match) line[x] = fill;
    }
}

// The inverse of replace_color: a pixel survives if it is exactly the opaque `keep` colour, so a
// translucent pixel of that colour is overwritten too.
void replace_other_colors(QImage& image, QRect rect, QRgb keep, QRgb to) {
    const QRect area = rect.intersected(image.rect());
    if (area.isEmpty() || image.depth() != 32) return;
    const QRgb match = keep | 0xFF000000u, fill = to | 0xFF000000u;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (line[x] != match) line[x] = fill;
    }
}

// Flushes a buffer that is still active, so the target must outlive this object unless End was
// called before. After an End this does nothing.
CBeautyMemDC::~CBeautyMemDC() {
    End(true);
}

// A null target is refused before any state changes. Calling Begin again without End replaces the
// buffer, and its contents are not written to the earlier target.
bool CBeautyMemDC::Begin(QImage* target, QRect rect, bool copy) {
    if (target == nullptr) return false;
    target_ = target;
    rect_ = rect;
    // An empty rectangle still gets one pixel, because QPainter cannot paint on a null image.
    buffer_ = QImage(rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    buffer_.fill(qRgb(0, 0, 0));
    // Has to be set before CopyFrom, which returns at once on an inactive buffer.
    active_ = true;
    if (copy) CopyFrom(nullptr);
    return true;
}

void CBeautyMemDC::End(bool flush) {
    if (!active_ || target_ == nullptr) return;
    if (flush) {
        QPainter p(target_);
        // Source mode overwrites the target's pixels, alpha included, instead of blending the
        // buffer over them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(rect_.topLeft(), buffer_);
    }
    buffer_ = QImage();
    active_ = false;
}

// A null source means the target given to Begin. The image is placed unscaled at the buffer's (0,
// 0), and whatever does not fit is clipped.
void CBeautyMemDC::CopyFrom(const QImage* source) {
    if (!active_) return;
    const QImage* from = source != nullptr ? source : target_;
    QPainter p(&buffer_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), *from);
}

void CBeautyMemDC::CopyTransparentFrom(QRgb key, const QImage* source) {
    if (!active_) return;
    const QImage* from = source != nullptr ? source : target_;
    // Works on a converted image: the 32-bit format makes the line cast valid, and scanLine
    // detaches shared pixels, so the source keeps its key colour.
    QImage keyed = from->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb match = key | 0xFF000000u;
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if (line[x] == match) line[x] = 0;
    }
    // The default source-over mode is needed here: pixels set to 0 are transparent and let the
    // buffer's present contents show through.
    QPainter p(&buffer_);
    p.drawImage(QPoint(0, 0), keyed);
}

void CBeautyMemDC::ReplaceColor(QRgb from, QRgb to) {
    // The buffer's own coordinates inside the covered rectangle, as the
    // painters that call this expect.
    if (active_) replace_color(buffer_, rect_, from, to);
}

void CBeautyMemDC::ReplaceColorInRect(QRect rect, QRgb from, QRgb to) {
    if (active_) replace_color(buffer_, rect, from, to);
}

void CBeautyMemDC::ReplaceOtherColors(QRect rect, QRgb keep, QRgb to) {
    if (active_) replace_other_colors(buffer_, rect, keep, to);
}

// Created on the first call and shared by all callers, so one paint must End before another calls
// Begin.
CBeautyMemDC& g_memDC() {
    static CBeautyMemDC buffer;
    return buffer;
}

}  // namespace glimra
