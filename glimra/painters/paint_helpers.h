// Drawing skin bitmaps into rectangles of any size: nine-part grids, frames
// of eight pieces, the dialog frame with tiled or stretched middles, tiles,
// and colour replacement on an image's scanlines. Stretching is
// nearest-neighbour; "transparent" drawing leaves out the key colour, which
// each bitmap turns into transparency once (SkinBitmap::keyed).
//
// The geometry is computed by pure functions that return the pieces
// (destination <- source), so it is tested without pixels; the Draw
// functions draw those pieces. A piece with no area is skipped.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <vector>

#include "glimra/skin_bitmap.h"

namespace glimra {

struct Piece {
    QRect dst;
    QRect src;
    bool operator==(const Piece&) const = default;
};

struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;
    static Margins uniform(int corner) { return {corner, corner, corner, corner}; }
};

// A corner size given as one value is used as 8 bits (300 acts as 44).
inline int corner_bits(int corner) {
    return static_cast<uint8_t>(corner);
}

// The nine pieces in the order top-left, top-right, top, left, bottom-left,
// bottom, bottom-right, right, centre; `with_centre` false drops the last.
std::vector<Piece> nine_grid_pieces(QSize bitmap, QRect dst, Margins m, bool with_centre = true);
// The dialog frame: corners cl/cr across the caption, margins for the
// borders, the bottom middle without its first row; `tiled` repeats the
// middles unscaled (s / e + 1 tiles from the span's start) and draws the
// corners over them.
std::vector<Piece> caption_frame_pieces(QSize bitmap, QRect dst, Margins m, int caption_left,
                                        int caption_right, bool tiled);
// Whole-bitmap rows (vertical) or columns; the remainder stays undrawn.
std::vector<Piece> tiled_pieces(QSize bitmap, QRect dst, bool vertical);

// Draws each piece of `image`, stretched where the sizes differ.
void draw_pieces(QPainter& painter, const QImage& image, const std::vector<Piece>& pieces);

// L, T, R, B as a rectangle: QRect(L, T, R - L, B - T).
inline QRect ltrb(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

void DrawNineGrid(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, int corner);
void DrawNineGridOpaque(QPainter& p, const SkinBitmap& bitmap, QRect dst, int corner);
void DrawNineGridMargins(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, Margins m);
void DrawFrameGrid(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, int corner);
void DrawFrameGridMargins(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, Margins m);
// `tile` 1 tiles the middles; any other value stretches them.
void DrawCaptionFrame(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, Margins m,
                      int caption_left, int caption_right, int tile);
// Opaque: source (c, c, bw - 2c, bh - 2c) onto the whole rectangle.
void StretchBitmapCentre(QPainter& p, const SkinBitmap& bitmap, QRect dst, int inset);
void StretchBitmapInterior(QPainter& p, const SkinBitmap& bitmap, QRect dst, Margins insets);
// Opaque copy of `size` pixels from `src` to `at`, unscaled.
void DrawBitmapPart(QPainter& p, const SkinBitmap& bitmap, QPoint at, QSize size, QPoint src);
void DrawTiledBitmap(QPainter& p, const SkinBitmap& bitmap, QRect dst, QRgb key, bool vertical);

// A composition buffer: painters draw a whole control into it and copy it to
// the screen once. `Begin` covers `rect` of `target`.
class CBeautyMemDC {
public:
    CBeautyMemDC() = default;
    virtual ~CBeautyMemDC();
    CBeautyMemDC(const CBeautyMemDC&) = delete;
    CBeautyMemDC& operator=(const CBeautyMemDC&) = delete;

    // False when `target` is null. With `copy`, starts from the target's
    // pixels from its (0, 0).
    bool Begin(QImage* target, QRect rect, bool copy);
    // With `flush`, copies the buffer to the target at the rectangle's
    // top-left; then drops the buffer. Nothing without a Begin.
    void End(bool flush);
    QImage* GetMemDC() { return active_ ? &buffer_ : nullptr; }
    void CopyFrom(const QImage* source = nullptr);
    void CopyTransparentFrom(QRgb key, const QImage* source = nullptr);
    void ReplaceColor(QRgb from, QRgb to);
    void ReplaceColorInRect(QRect rect, QRgb from, QRgb to);
    void ReplaceOtherColors(QRect rect, QRgb keep, QRgb to);

private:
    QImage* target_ = nullptr;
    QImage buffer_;
    QRect rect_;
    bool active_ = false;
};

// Colour replacement on any RGB32/ARGB32 image, inside `rect`.
void replace_color(QImage& image, QRect rect, QRgb from, QRgb to);
void replace_other_colors(QImage& image, QRect rect, QRgb keep, QRgb to);

// The buffer the painters share, one paint at a time on the GUI thread.
CBeautyMemDC& g_memDC();

}  // namespace glimra
