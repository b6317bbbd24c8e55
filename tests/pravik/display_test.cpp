// The display exports on Qt's offscreen platform: results of drawing, the
// source rectangle, where a picture goes in its window, the pixels a widget
// shows against ffmpeg's conversion, the draw callback and a window that is
// destroyed under its target.
#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pravik/display/monitor_lookup.h"
#include "pravik/display/source_rect.h"
#include "pravik/pravik.h"
#include "tests/pravik/display_window.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace {

using pravik_test::PresentWindow;

// A picture of one colour.
struct Picture {
    // The chroma planes round odd sizes up: a 5 x 3 picture gets 3 x 2 = 6 samples in each. The V
    // plane copies its size from u, which works because u is declared, and so initialised, before
    // v.
    Picture(uint32_t width, uint32_t height, uint8_t y_value, uint8_t u_value, uint8_t v_value)
        : w(width),
          h(height),
          y(size_t{width} * height, y_value),
          u(size_t{(width + 1) / 2} * ((height + 1) / 2), u_value),
          v(u.size(), v_value) {}
    int32_t draw(CDDrawRenderTarget* target, uint32_t mode) const {
        return ZKD_DrawYUV(target, y.data(), w, u.data(), v.data(), (w + 1) / 2, mode);
    }
    uint32_t w, h;
    std::vector<uint8_t> y, u, v;
};

class DisplayTest : public testing::Test {
protected:
    // The callback is set for the whole library, not for a target, so one left behind would run in
    // the presents of the next test.
    void TearDown() override { ZKD_SetVideoDrawCallback(nullptr); }
};

TEST_F(DisplayTest, DrawResults) {
    PresentWindow window(320, 240);
    EXPECT_EQ(ZKD_CreateDDrawObject(nullptr), nullptr);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(&window);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(ZKD_GetHWnd(target), &window);
    const Picture picture(320, 240, 128, 128, 128);
    // A target has no picture size until ZKD_CheckForChange gives it one, so a draw before that is
    // refused even with valid planes.
    EXPECT_EQ(picture.draw(target, 0), ZKD_DRAW_NOT_READY) << "before CheckForChange";
    EXPECT_EQ(picture.draw(nullptr, 0), ZKD_DRAW_NOT_READY);
    EXPECT_EQ(ZKD_CheckForChange(target, 320, 240), 0);
    EXPECT_EQ(picture.draw(target, 0), ZKD_DRAW_OK);
    EXPECT_EQ(ZKD_DrawYUV(target, nullptr, 320, nullptr, nullptr, 160, 0), ZKD_DRAW_LOCK_FAILED);
    // A row of this picture takes 320 bytes, so a luma pitch of 100 would make rows overlap; the
    // draw reports it with the same result as missing planes.
    EXPECT_EQ(
        ZKD_DrawYUV(target, picture.y.data(), 100, picture.u.data(), picture.v.data(), 160, 0),
        ZKD_DRAW_LOCK_FAILED)
        << "a pitch shorter than a row";
    ZKD_DestroyDDrawObject(target);
    ZKD_DestroyDDrawObject(nullptr);
    EXPECT_EQ(ZKD_CheckForChange(nullptr, 320, 240), -1);
}

struct SourceRectCase {
    int32_t left, top, right, bottom;
    bool set;
    QRect expected;  // (left, top, width, height)
};

class SourceRectTest : public testing::TestWithParam<SourceRectCase> {};

TEST_P(SourceRectTest, ClampedSignedAndNeverEmpty) {
    const SourceRectCase c = GetParam();
    const std::optional<QRect> r =
        pravik::clamp_source_rect(c.left, c.top, c.right, c.bottom, 640, 480);
    // An ASSERT, so that a wrong answer ends the case here; below, the rectangle is compared where
    // there is one.
    ASSERT_EQ(r.has_value(), c.set);
    if (r) {
        EXPECT_EQ(*r, c.expected);
    }
}

// The input gives edges and the result gives a size: 100, 50, 300, 250 becomes 200 wide and 200
// high at (100, 50). In the last case right minus left is 4294967295, which does not fit in
// int32_t, so the edges have to be clamped to the picture before a width is taken from them.
INSTANTIATE_TEST_SUITE_P(
    Rects, SourceRectTest,
    testing::Values(SourceRectCase{-10, -10, 10000, 10000, true, QRect(0, 0, 640, 480)},
                    SourceRectCase{100, 50, 300, 250, true, QRect(100, 50, 200, 200)},
                    SourceRectCase{0, 0, -5, 480, false, {}},     // a negative right
                    SourceRectCase{0, 0, 640, -1, false, {}},     // a negative bottom
                    SourceRectCase{300, 0, 100, 480, false, {}},  // inverted
                    SourceRectCase{0, 200, 640, 200, false, {}},  // empty
                    SourceRectCase{700, 0, 800, 480, false, {}},  // right of the picture
                    SourceRectCase{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, true,
                                   QRect(0, 0, 640, 480)}),
    [](const testing::TestParamInfo<SourceRectCase>& info) {
        return "case" + std::to_string(info.index);
    });

// The export clamps against the picture size of the target, so the same wide rectangle is refused
// before ZKD_CheckForChange and accepted after it. A result of 0 also answers an inverted
// rectangle and a null one.
TEST_F(DisplayTest, SourceRectOfTheExport) {
    PresentWindow window(640, 480);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(&window);
    ASSERT_NE(target, nullptr);
    const ZKD_Rect wide = {-10, -10, 10000, 10000};
    EXPECT_EQ(ZKD_SetSourceRect(target, &wide), 0) << "no picture size yet";
    ZKD_CheckForChange(target, 640, 480);
    const ZKD_Rect part = {100, 50, 300, 250};
    EXPECT_EQ(ZKD_SetSourceRect(target, &part), 1);
    EXPECT_EQ(ZKD_SetSourceRect(target, &wide), 1);
    const ZKD_Rect inverted = {300, 0, 100, 480};
    EXPECT_EQ(ZKD_SetSourceRect(target, &inverted), 0);
    EXPECT_EQ(ZKD_SetSourceRect(target, nullptr), 0);
    ZKD_DestroyDDrawObject(target);
}

struct LayoutCase {
    int window_w, window_h;
    uint32_t picture_w, picture_h, mode;
    ZKD_Rect expected;  // in the window
};

// DisplayTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LayoutTest : public DisplayTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, TargetRectInTheWindow) {
    const LayoutCase c = GetParam();
    PresentWindow window(c.window_w, c.window_h);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(&window);
    ASSERT_NE(target, nullptr);
    ZKD_CheckForChange(target, c.picture_w, c.picture_h);
    const Picture picture(c.picture_w, c.picture_h, 80, 90, 100);
    ASSERT_EQ(picture.draw(target, c.mode), ZKD_DRAW_OK);
    ZKD_Rect r{};
    // No events run between the draw and this call, so the rectangle has to be settled by the draw
    // itself and not by the later present.
    ASSERT_EQ(ZKD_GetTargetRect(target, &r), 1);
    // The target rectangle is in screen coordinates. Taking off the window's origin makes it
    // comparable with the expected one, and the tolerance of one pixel leaves room for rounding,
    // such as 133.33 to 133.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    EXPECT_NEAR(r.left - origin.x(), c.expected.left, 1);
    EXPECT_NEAR(r.top - origin.y(), c.expected.top, 1);
    EXPECT_NEAR(r.right - origin.x(), c.expected.right, 1);
    EXPECT_NEAR(r.bottom - origin.y(), c.expected.bottom, 1);
    EXPECT_EQ(ZKD_GetTargetRect(target, nullptr), 0);
    ZKD_DestroyDDrawObject(target);
}

// Mode 2 keeps the picture's shape: 640 x 480 in a height of 400 is 400 * 640 / 480 = 533 wide,
// with (800 - 533) / 2 = 133 left free at the side. Mode 1 centres the picture at its own size, so
// 320 x 240 in 800 x 600 starts at (240, 180). Mode 0 fills the window. In the last case the
// picture shrinks by 200 / 320 = 0.625 to exactly 200 x 150.
INSTANTIATE_TEST_SUITE_P(
    Modes, LayoutTest,
    testing::Values(LayoutCase{800, 400, 640, 480, 2, {133, 0, 133 + 533, 400}},
                    LayoutCase{800, 600, 320, 240, 1, {240, 180, 560, 420}},
                    LayoutCase{800, 600, 320, 240, 0, {0, 0, 800, 600}},
                    LayoutCase{200, 150, 320, 240, 1, {0, 0, 200, 150}}),  // too big: as 2
    [](const testing::TestParamInfo<LayoutCase>& info) {
        const LayoutCase& c = info.param;
        // The mode has to be part of the name: 320x240 in 800x600 occurs with modes 1 and 0, and
        // GoogleTest does not accept two cases of the same name.
        return std::to_string(c.picture_w) + "x" + std::to_string(c.picture_h) + "_in_" +
               std::to_string(c.window_w) + "x" + std::to_string(c.window_h) + "_mode" +
               std::to_string(c.mode);
    });

// The colour of the widget at (x, y) as 0xRRGGBB.
QRgb pixel_of(QWidget& widget, int x, int y) {
    // grab() renders the widget anew, so this reads what a repaint would show now. The mask
    // removes the alpha byte that QRgb carries on top.
    return widget.grab().toImage().pixel(x, y) & 0xFFFFFF;
}

TEST_F(DisplayTest, TestsrcMatchesFfmpegFullRangeConversion) {
    const int w = 640, h = 480;
    const std::string yuv = test_support::scratch_path("testsrc.yuv");
    const std::string rgb = test_support::scratch_path("testsrc.rgb");
    ASSERT_EQ(test_support::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=640x480:rate=1", "-frames:v", "1",
                                         "-pix_fmt", "yuv420p", "-f", "rawvideo", yuv})
                  .status,
              0);
    // The referee: full-range BT.601 to RGB, each chroma sample for its
    // 2 x 2 pixels, as the renderer's tables do.
    ASSERT_EQ(test_support::run_program(
                  {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                   "640x480", "-i", yuv, "-vf",
                   "scale=in_range=full:in_color_matrix=bt601:out_range=full:flags=neighbor",
                   "-pix_fmt", "rgb24", "-f", "rawvideo", rgb})
                  .status,
              0);
    const std::vector<uint8_t> frame = test_support::read_file(yuv);
    const std::vector<uint8_t> reference = test_support::read_file(rgb);
    // In yuv420p the two chroma planes add half of the luma size: 307200 * 3 / 2 = 460800 bytes.
    // The check also guards the plane pointers below, where U starts at 307200 and V at 384000.
    ASSERT_EQ(frame.size(), size_t(w * h * 3 / 2));
    ASSERT_EQ(reference.size(), size_t(w * h * 3));

    PresentWindow window(w, h);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(&window);
    ASSERT_NE(target, nullptr);
    ZKD_CheckForChange(target, w, h);
    const uint8_t* y = frame.data();
    const uint8_t* u = y + w * h;
    const uint8_t* v = u + w * h / 4;
    ASSERT_EQ(ZKD_DrawYUV(target, y, w, u, v, w / 2, ZKD_DISPLAY_WHOLE_WINDOW), ZKD_DRAW_OK);
    // The picture reaches the widget through an event, so the grab has to wait until a present has
    // arrived.
    ASSERT_TRUE(window.wait_presented(1));

    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The loop below reads both images by the same row and column, so the grab must have one pixel
    // for each picture pixel, without display scaling.
    ASSERT_EQ(shown.size(), QSize(w, h));
    int worst = 0;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const QRgb p = shown.pixel(col, row);
            // The reference is packed RGB with three bytes a pixel: row 1, column 1 is at (640 +
            // 1) * 3 = 1923.
            const uint8_t* ref = &reference[size_t(row * w + col) * 3];
            worst = std::max({worst, std::abs(qRed(p) - ref[0]), std::abs(qGreen(p) - ref[1]),
                              std::abs(qBlue(p) - ref[2])});
        }
    }
    // Two conversions that round differently may differ by a step or two in a channel; a wrong
    // matrix or range would show far larger differences on the test pattern.
    EXPECT_LE(worst, 2) << "largest difference of a channel";
    ZKD_DestroyDDrawObject(target);
}

TEST_F(DisplayTest, RepaintShowsTheLastPictureAndClearScreenPaintsBlack) {
    PresentWindow window(64, 48);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(&window);
    ASSERT_NE(target, nullptr);
    ZKD_CheckForChange(target, 64, 48);
    const Picture white(64, 48, 255, 128, 128);
    ASSERT_EQ(white.draw(target, 0), ZKD_DRAW_OK);
    ASSERT_TRUE(window.wait_presented(1));
    EXPECT_EQ(pixel_of(window, 10, 10), 0xFFFFFFu);
    // Painting again (the background erased) shows the last picture again.
    EXPECT_EQ(pixel_of(window, 30, 30), 0xFFFFFFu);

    EXPECT_EQ(ZKD_ClearScreen(target), 0);
    // No wait is needed here: the grab paints the widget again, and the cleared target has to give
    // black at once.
    EXPECT_EQ(pixel_of(window, 10, 10), 0x000000u);
    ASSERT_EQ(white.draw(target, 0), ZKD_DRAW_OK);
    // The count covers the whole life of the window, since the recorded events are not cleared.
    // Waiting for 1 would return at once on the first present.
    ASSERT_TRUE(window.wait_presented(2));
    EXPECT_EQ(pixel_of(window, 10, 10), 0xFFFFFFu) << "the next present shows the picture";
    EXPECT_EQ(ZKD_ClearScreen(nullptr), 0);
    ZKD_DestroyDDrawObject(target);
}

TEST_F(DisplayTest, SourceRectShowsPartOfThePicture) {
    // Left half black, right half white; showing the right half fills the window.
    PresentWindow window(64, 48);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(&window);
    ASSERT_NE(target, nullptr);
    ZKD_CheckForChange(target, 64, 48);
    Picture picture(64, 48, 0, 128, 128);
    // Whitens columns 32 to 63 of each row; in row 1 these are the bytes 96 to 127. The chroma
    // stays at the neutral 128, so the picture has just black and white.
    for (uint32_t row = 0; row < 48; ++row)
        std::fill_n(picture.y.begin() + row * 64 + 32, 32, 255);
    const ZKD_Rect right_half = {32, 0, 64, 48};
    ASSERT_EQ(ZKD_SetSourceRect(target, &right_half), 1);
    ASSERT_EQ(picture.draw(target, 0), ZKD_DRAW_OK);
    ASSERT_TRUE(window.wait_presented(1));
    // This is the pixel that proves the source rectangle: column 2 would be black if the whole
    // picture were shown, while column 60 is white either way.
    EXPECT_EQ(pixel_of(window, 2, 24), 0xFFFFFFu);
    EXPECT_EQ(pixel_of(window, 60, 24), 0xFFFFFFu);
    ZKD_DestroyDDrawObject(target);
}

// The callback is a plain function pointer without a context argument, so what it sees has to go
// through globals.
ZKD_Rect g_seen{};
void* g_seen_window = nullptr;
void shift_rect(void* window, ZKD_Rect* rect) {
    // The copy is taken before the edges move, so the test can compare the rectangle as it came in
    // with the one that the window receives.
    g_seen = *rect;
    g_seen_window = window;
    rect->left += 1;
    rect->right -= 1;
}

TEST_F(DisplayTest, DrawCallbackSeesAndChangesTheRectangle) {
    PresentWindow window(100, 80);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(&window);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(ZKD_SetVideoDrawCallback(shift_rect), shift_rect);
    ZKD_CheckForChange(target, 100, 80);
    // This picture is a temporary that is gone before the present runs, so the target cannot rely
    // on the caller's planes once the draw has returned.
    ASSERT_EQ(Picture(100, 80, 50, 128, 128).draw(target, 0), ZKD_DRAW_OK);
    ASSERT_TRUE(window.wait_presented(1));
    ZKD_Rect target_rect{};
    // ZKD_GetTargetRect keeps reporting the rectangle as it was before the callback; the
    // callback's change goes into the present alone.
    ZKD_GetTargetRect(target, &target_rect);
    EXPECT_EQ(g_seen_window, &window);
    EXPECT_EQ(g_seen.left, target_rect.left);
    EXPECT_EQ(g_seen.right, target_rect.right);
    // The window receives the rectangle as the callback left it.
    const QRect got = window.presented().at(0);
    EXPECT_EQ(got.left(), target_rect.left + 1);
    // QRect::right() is left + width - 1, while the right edge of ZKD_Rect is exclusive, so the
    // edge is computed here. With edges 0 and 100 the callback leaves 1 and 99, which is a QRect
    // at 1 of width 98.
    EXPECT_EQ(got.left() + got.width(), target_rect.right - 1);
    EXPECT_EQ(ZKD_SetVideoDrawCallback(nullptr), nullptr);
    ZKD_DestroyDDrawObject(target);
}

std::vector<CDDrawRenderTarget*> g_to_destroy;
void destroy_all(void*, ZKD_Rect*) {
    for (CDDrawRenderTarget* t : g_to_destroy)
        ZKD_DestroyDDrawObject(t);
    // Emptying the list keeps a later present from destroying the same targets twice, and tells
    // the test that the callback ran.
    g_to_destroy.clear();
}

TEST_F(DisplayTest, DrawCallbackMayDestroyTargets) {
    PresentWindow window(100, 80);
    PresentWindow other(100, 80);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(&window);
    CDDrawRenderTarget* second = ZKD_CreateDDrawObject(&other);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(second, nullptr);
    // Both targets have a picture waiting when the first present runs, so the callback destroys
    // the target that is being presented as well as one whose present is still to come.
    g_to_destroy = {target, second};
    ZKD_SetVideoDrawCallback(destroy_all);
    ZKD_CheckForChange(target, 100, 80);
    ZKD_CheckForChange(second, 100, 80);
    const Picture picture(100, 80, 50, 128, 128);
    ASSERT_EQ(picture.draw(target, 0), ZKD_DRAW_OK);
    ASSERT_EQ(picture.draw(second, 0), ZKD_DRAW_OK);
    // Whichever present comes first destroys both targets, so an event at one of the two windows
    // is enough. Each wait runs the events of the whole application, not just those of its own
    // window.
    ASSERT_TRUE(window.wait_presented(1) || other.wait_presented(1));
    EXPECT_TRUE(g_to_destroy.empty());
    // Both windows are left as they were, without a target.
    window.repaint();
    other.repaint();
}

TEST_F(DisplayTest, DestroyedWindowIsNeverDrawnOrPresented) {
    auto* window = new PresentWindow(64, 48);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(window);
    ASSERT_NE(target, nullptr);
    ZKD_CheckForChange(target, 64, 48);
    const Picture picture(64, 48, 50, 128, 128);
    ASSERT_EQ(picture.draw(target, 0), ZKD_DRAW_OK);
    // No events have run since the draw, so the window goes away while its present may still be
    // pending.
    delete window;
    EXPECT_EQ(ZKD_GetHWnd(target), nullptr);
    EXPECT_EQ(picture.draw(target, 0), ZKD_DRAW_NOT_READY);
    // Giving the size again does not bring the target back: without its window it stays not ready.
    ZKD_CheckForChange(target, 64, 48);
    EXPECT_EQ(picture.draw(target, 0), ZKD_DRAW_NOT_READY);
    // Runs whatever the earlier draw left in the queue; a present that still used the deleted
    // window would show up here. The target itself outlives the window and still has to be
    // destroyed by its owner.
    QCoreApplication::processEvents();
    ZKD_DestroyDDrawObject(target);
}

TEST_F(DisplayTest, UninitStopsPresentsAndInitResumesThem) {
    PresentWindow window(64, 48);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(&window);
    ASSERT_NE(target, nullptr);
    ZKD_CheckForChange(target, 64, 48);
    // Stopping takes no target and so acts on the whole library. The test has to start the
    // presents again before it ends, or later tests in the same process would wait for them in
    // vain.
    ZKD_UninitBlter();
    const Picture picture(64, 48, 50, 128, 128);
    ASSERT_EQ(picture.draw(target, 0), ZKD_DRAW_OK) << "drawing goes on without presents";
    EXPECT_EQ(ZKD_InitBlter(nullptr), 1);
    EXPECT_EQ(ZKD_InitBlter(nullptr), 1) << "already running";
    ASSERT_EQ(picture.draw(target, 0), ZKD_DRAW_OK);
    EXPECT_TRUE(window.wait_presented(1));
    ZKD_DestroyDDrawObject(target);
}

TEST_F(DisplayTest, TargetMadeOnAnotherThreadBindsOnTheWidgetsThread) {
    PresentWindow window(64, 48);
    CDDrawRenderTarget* target = nullptr;
    const Picture white(64, 48, 255, 128, 128);
    int32_t drawn = 1;
    // A drawing thread makes, sets up and draws; it never waits for the GUI.
    std::thread drawer([&] {
        target = ZKD_CreateDDrawObject(&window);
        ZKD_CheckForChange(target, 64, 48);
        drawn = white.draw(target, 0);
    });
    // The widget's thread is blocked here and runs no events, so a call in the drawer that waited
    // for that thread would hang the test. The join also makes target and drawn, written by the
    // drawer, readable without a lock.
    drawer.join();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(drawn, ZKD_DRAW_OK);
    // These are the first events to run since the drawer finished, so both the binding to the
    // widget and the present have to happen within this wait.
    ASSERT_TRUE(window.wait_presented(1));
    EXPECT_EQ(pixel_of(window, 32, 24), 0xFFFFFFu);
    ZKD_DestroyDDrawObject(target);
}

TEST_F(DisplayTest, OneScreenIsTheWholeDisplay) {
    PresentWindow window(64, 48);
    const pravik::MonitorInfo info = pravik::find_window_monitor_info(&window);
    // The expected match depends on the platform offering a single screen. In that case the name
    // is the fixed word DISPLAY and not the name of the QScreen.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    EXPECT_EQ(info.match, pravik::MonitorMatch::kSingleScreen);
    EXPECT_EQ(info.name, QStringLiteral("DISPLAY"));
    EXPECT_EQ(info.rect, QGuiApplication::primaryScreen()->geometry());
}

}  // namespace
