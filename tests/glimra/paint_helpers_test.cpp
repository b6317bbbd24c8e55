// Nine-grid, frame, caption-frame and tile geometry, and what the drawing
// puts where.
#include <gtest/gtest.h>

#include <QPainter>

#include "glimra/painters/paint_helpers.h"

namespace {

using glimra::Margins;
using glimra::Piece;

// Pieces are {destination, source}. Margins of 5 stay unscaled, while the middles stretch: the 20
// x 20 source centre becomes 100 - 10 = 90 by 20 - 10 = 10. The centre comes last, so passing
// false drops it and leaves 8 pieces.
TEST(PaintGeometryTest, NineGridKeepsCornersAndStretchesTheMiddles) {
    const std::vector<Piece> p =
        glimra::nine_grid_pieces(QSize(30, 30), QRect(0, 0, 100, 20), Margins::uniform(5));
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p[0], (Piece{QRect(0, 0, 5, 5), QRect(0, 0, 5, 5)}));
    EXPECT_EQ(p[1], (Piece{QRect(95, 0, 5, 5), QRect(25, 0, 5, 5)}));
    EXPECT_EQ(p[2], (Piece{QRect(5, 0, 90, 5), QRect(5, 0, 20, 5)}));
    EXPECT_EQ(p[3], (Piece{QRect(0, 5, 5, 10), QRect(0, 5, 5, 20)}));
    EXPECT_EQ(p[6], (Piece{QRect(95, 15, 5, 5), QRect(25, 25, 5, 5)}));
    EXPECT_EQ(p[8], (Piece{QRect(5, 5, 90, 10), QRect(5, 5, 20, 20)}));
    EXPECT_EQ(
        glimra::nine_grid_pieces(QSize(30, 30), QRect(0, 0, 100, 20), Margins::uniform(5), false)
            .size(),
        8u);
}

// Only the low byte counts: 300 - 256 = 44.
TEST(PaintGeometryTest, ACornerIsEightBits) {
    EXPECT_EQ(glimra::corner_bits(300), 44);
    EXPECT_EQ(glimra::corner_bits(5), 5);
}

TEST(PaintGeometryTest, TiledCaptionMiddleRunsPastTheSpan) {
    // Caption ends 10 and 10 around a 40-pixel middle; the frame is 120 wide,
    // so the top middle spans 100 pixels: 100 / 40 + 1 = 3 tiles.
    const Margins m{4, 20, 4, 4};
    const std::vector<Piece> p =
        glimra::caption_frame_pieces(QSize(60, 50), QRect(0, 0, 120, 80), m, 10, 10, true);
    std::vector<Piece> top;
    for (const Piece& piece : p)
        if (piece.dst.top() == 0 && piece.src == QRect(10, 0, 40, 20)) top.push_back(piece);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].dst, QRect(10, 0, 40, 20));
    // Tiles start at 10, 50 and 90; the third ends at 130, beyond both the span's end at 110 and
    // the frame's at 120. Pieces drawn later cover part of that overrun.
    EXPECT_EQ(top[2].dst, QRect(90, 0, 40, 20));
    // The corners come last, over the tiles.
    EXPECT_EQ(p.back().dst, QRect(116, 76, 4, 4));
}

TEST(PaintGeometryTest, StretchedCaptionFrameSkipsTheBottomBordersFirstRow) {
    const Margins m{4, 20, 4, 6};
    const std::vector<Piece> p =
        glimra::caption_frame_pieces(QSize(60, 50), QRect(0, 0, 120, 80), m, 10, 10, false);
    ASSERT_EQ(p.size(), 8u);
    // With a bottom margin of 6 the border would start at row 80 - 6 = 74 in the frame and 50 - 6
    // = 44 in the picture; both start one row later and are 5 high.
    EXPECT_EQ(p[5], (Piece{QRect(4, 75, 112, 5), QRect(4, 45, 52, 5)}));
}

// Only whole tiles are made: 25 / 10 gives 2 with 5 columns left over, and downwards 20 / 7 gives
// 2 with 6 rows left over. A picture without width gives no tiles.
TEST(PaintGeometryTest, TilesLeaveTheRemainderUndrawn) {
    EXPECT_EQ(glimra::tiled_pieces(QSize(10, 7), QRect(0, 0, 25, 7), false).size(), 2u);
    EXPECT_EQ(glimra::tiled_pieces(QSize(10, 7), QRect(0, 0, 10, 20), true).size(), 2u);
    EXPECT_TRUE(glimra::tiled_pieces(QSize(0, 7), QRect(0, 0, 10, 20), false).empty());
}

// A 30 x 30 bitmap whose corners, edges and centre have colours of their own.
glimra::SkinBitmap zoned_bitmap(QRgb key) {
    QImage image(30, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const int zx = x < 5 ? 0 : (x < 25 ? 1 : 2), zy = y < 5 ? 0 : (y < 25 ? 1 : 2);
            // Red tells the column and green the row, so a pixel names its zone: the centre is
            // (100, 100, 10), the bottom right corner (160, 160, 10).
            image.setPixel(x, y, qRgb(40 + 60 * zx, 40 + 60 * zy, 10));
        }
    // The key pixel sits in a corner, which isn't scaled, so it maps to exactly one canvas pixel.
    image.setPixel(0, 0, key);
    return glimra::SkinBitmap(image);
}

TEST(PaintDrawingTest, NineGridPutsEveryZoneInPlaceAndKeysOutTheKeyColour) {
    const QRgb key = qRgb(255, 0, 255);
    const glimra::SkinBitmap bitmap = zoned_bitmap(key);
    QImage canvas(100, 20, QImage::Format_RGB32);
    canvas.fill(qRgb(1, 1, 1));
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        glimra::DrawNineGrid(painter, bitmap, QRect(0, 0, 100, 20), key, 5);
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(1, 1, 1));  // the key colour stays out
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(40, 40, 10));
    EXPECT_EQ(canvas.pixel(50, 2), qRgb(100, 40, 10));
    EXPECT_EQ(canvas.pixel(98, 2), qRgb(160, 40, 10));
    EXPECT_EQ(canvas.pixel(2, 10), qRgb(40, 100, 10));
    EXPECT_EQ(canvas.pixel(50, 10), qRgb(100, 100, 10));
    EXPECT_EQ(canvas.pixel(97, 17), qRgb(160, 160, 10));
}

TEST(PaintDrawingTest, MemoryBufferComposesAndReplacesColours) {
    glimra::CBeautyMemDC buffer;
    EXPECT_FALSE(buffer.Begin(nullptr, QRect(0, 0, 4, 4), false));
    buffer.End(true);  // nothing to end
    QImage target(8, 8, QImage::Format_RGB32);
    target.fill(qRgb(9, 9, 9));
    // With true the buffer starts as a copy of the target's area, which is why the (9, 9, 9)
    // pixels can be found below. Buffer coordinates start at 0, 0 for target pixel 2, 2.
    ASSERT_TRUE(buffer.Begin(&target, QRect(2, 2, 4, 4), true));
    buffer.ReplaceColorInRect(QRect(0, 0, 2, 4), qRgb(9, 9, 9), qRgb(200, 0, 0));
    // The reverse of the call before: everything except the given colour is replaced, here the
    // whole right half.
    buffer.ReplaceOtherColors(QRect(2, 0, 2, 4), qRgb(1, 1, 1), qRgb(0, 0, 200));
    buffer.End(true);
    EXPECT_EQ(target.pixel(0, 0), qRgb(9, 9, 9));
    EXPECT_EQ(target.pixel(2, 2), qRgb(200, 0, 0));
    EXPECT_EQ(target.pixel(5, 5), qRgb(0, 0, 200));
    // Just outside the 4 x 4 area, which covers 2 to 5, so End must leave it alone.
    EXPECT_EQ(target.pixel(6, 6), qRgb(9, 9, 9));
}

}  // namespace
