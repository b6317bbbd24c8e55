// The dialog frame: caption button layout, states and actions, the mask cut
// by the key colour, and the hit areas, all without a window manager.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QDialog>
#include <QTest>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/painters/dialog_painter.h"
#include "glimra/report_sink.h"
#include "glimra/skin_manager.h"
#include "tests/glimra/qt_app.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace dialog_painter_test {

using glimra::FrameHit;
using glimra::FrameMetrics;

// Tests the dialog frame in two layers. The geometry tests call the layout, hit, caption and
// region helpers directly with fixed metrics. The fixture tests then write a skin holding the same
// measures, load it, show a 200 x 100 dialog and check its flags, margins, mask, pixels and button
// states. Because both layers use the same numbers, the rectangles worked out in the first
// reappear in the second.
constexpr uint32_t kFrame = 0x00406080;
// The writer's key colour of the dialog element (its tail's fifth colour,
// 0x00BBGGRR) as the bitmap's 0x00RRGGBB.
const uint32_t kKey = [] {
    // Adding 4 to the first tail colour gives the fifth. The return then swaps the outer bytes:
    // 0x00112233 would become 0x00332211.
    const uint32_t ref = glimra_test::tail_text_colour(8) + 4;
    return (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF);
}();
// One colour for each state of the close button, in the order normal, hovered, pressed, so a
// single pixel shows which state was painted.
constexpr uint32_t kClose[3] = {0x00C01010, 0x0010C010, 0x001010C0};

FrameMetrics metrics() {
    FrameMetrics m;
    m.left = 4;
    m.caption = 24;
    m.right = 4;
    m.bottom = 4;
    m.caption_left_end = 10;
    m.caption_right_end = 10;
    m.buttons_right_margin = 6;
    m.buttons_top = 4;
    return m;
}

TEST(DialogGeometryTest, CaptionButtonsFromTheRight) {
    const glimra::CaptionButtons all =
        glimra::layout_caption_buttons(200, metrics(), true, true, true);
    // Buttons are placed from the right edge: 200 - 6 - 16 = 178 for close, and each further one
    // starts 18 pixels to the left, 16 for its width and 2 for the gap.
    EXPECT_EQ(all.close, QRect(178, 4, 16, 16));
    EXPECT_EQ(all.maximize, QRect(160, 4, 16, 16));
    EXPECT_EQ(all.minimize, QRect(142, 4, 16, 16));
    const glimra::CaptionButtons close_only =
        glimra::layout_caption_buttons(200, metrics(), false, false, true);
    // A button that is not wanted gets an empty rectangle, which no point can hit.
    EXPECT_TRUE(close_only.maximize.isEmpty());
    EXPECT_TRUE(close_only.minimize.isEmpty());
    EXPECT_TRUE(glimra::layout_caption_buttons(200, metrics(), true, true, false).close.isEmpty());
}

TEST(DialogGeometryTest, HitAreas) {
    const glimra::CaptionButtons b =
        glimra::layout_caption_buttons(200, metrics(), true, true, true);
    const QSize size(200, 100);
    const struct {
        QPoint p;
        bool resizable;
        FrameHit hit;
    } cases[] = {
        {{180, 10}, true, FrameHit::close},        {{165, 10}, true, FrameHit::maximize},
        {{145, 10}, true, FrameHit::minimize},     {{50, 10}, true, FrameHit::caption},
        {{1, 50}, true, FrameHit::left},           {{198, 50}, true, FrameHit::right},
        {{100, 98}, true, FrameHit::bottom},       {{1, 98}, true, FrameHit::bottom_left},
        {{199, 99}, true, FrameHit::bottom_right}, {{100, 50}, true, FrameHit::client},
        {{1, 50}, false, FrameHit::client},        {{100, 98}, false, FrameHit::client},
    };
    // Buttons win over the caption they lie in, and a corner wins over the two edges that meet
    // there. On a dialog that cannot be resized, the border points count as client area.
    for (const auto& c : cases)
        EXPECT_EQ(glimra::frame_hit(size, metrics(), b, c.p, c.resizable), c.hit)
            << c.p.x() << "," << c.p.y();
}

TEST(DialogGeometryTest, LongCaptionsAreCut) {
    const QString title(100, 'x');
    // 96 dpi, font 12: 60 pixels hold 60 * 96 / 72 / 12 = 6 characters.
    EXPECT_EQ(glimra::shorten_caption(title, 60, 12, 96), QString("xxxx.."));
    EXPECT_EQ(glimra::shorten_caption(title, 70, 12, 96), QString("xxxx.."));  // 7 rounds to 6
    // 10 pixels give 10 * 96 / 72 / 12 = 1 character, too few for any text with the two dots, so
    // the result is empty.
    EXPECT_EQ(glimra::shorten_caption(title, 10, 12, 96), QString());
    EXPECT_EQ(glimra::shorten_caption("short", 60, 12, 96), QString("short"));
    // The font size is a divisor in that formula, so a size of 0 returns the title uncut.
    EXPECT_EQ(glimra::shorten_caption(title, 60, 0, 96), title);
}

TEST(DialogGeometryTest, RegionPieceFlags) {
    // Each piece takes one hex digit, the lowest first: bit 0 selects piece 0 and bit 28, in the
    // eighth digit, selects piece 7.
    const std::array<bool, 8> p = glimra::region_pieces(0x10000001);
    EXPECT_TRUE(p[0]);
    EXPECT_TRUE(p[7]);
    EXPECT_FALSE(p[1]);
}

uint32_t frame_pixel(int x, int y) {
    // Key-coloured 3 x 3 block in the top-left corner: the rounded corner.
    return x < 3 && y < 3 ? kKey : kFrame;
}

glimra_test::Bytes bmp(int w, int h, uint32_t rgb, uint32_t (*colour)(int, int) = nullptr) {
    glimra_test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.solid = rgb;
    s.colour = colour;
    return glimra_test::bmp_file(s);
}

QRgb qrgb(uint32_t rgb) {
    return qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

class DialogPainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
        glimra_test::SkinSpec spec;
        // Values 0 to 3 and 5 to 8 repeat what metrics() returns. Value 9 holds the region flags,
        // and 0x1 selects only the first piece, the top-left corner.
        spec.frame_values = {{0, 4},  {1, 24}, {2, 4}, {3, 4}, {4, 4},
                             {5, 10}, {6, 10}, {7, 6}, {8, 4}, {9, 0x1}};
        spec.frame_bytes = {{1, 0}, {4, 0}, {5, 0}};  // no caption text, plain background
        // Slots: per state G0..G3, then S0, S1.
        for (int s = 0; s < 3; ++s)
            spec.pictures[{9, 4 * s}] = bmp(16, 16, kClose[s]);
        // Five states of four G pictures fill slots 0 to 19, so S0 is slot 20, and the G0 picture
        // of state s is slot 4 * s.
        spec.pictures[{9, 20}] = bmp(40, 40, 0, frame_pixel);
        glimra_test::Bytes stream = glimra_test::skin_stream(spec);
        test_support::write_file(dir / "frame.bsk",
                                 glimra_test::container(stream, 6, Z_DEFAULT_STRATEGY));
        const QString p = QString::fromStdString((dir / "frame.bsk").string());
        // Copies the UTF-16 text into the fixture, since p is gone by the time load_and_show
        // passes the path to SkinLoad.
        path.assign(reinterpret_cast<const char16_t*>(p.utf16()), static_cast<size_t>(p.size()));
        dialog = std::make_unique<QDialog>();
        dialog->resize(200, 100);
    }
    void TearDown() override {
        // The dialog goes first, so the skin is unloaded when no skinned window of this test is
        // left.
        dialog.reset();
        SkinUnLoad();
        glimra::set_report_sink({});
    }
    void load_and_show() {
        ASSERT_EQ(SkinLoad(path.c_str()), 1);
        dialog->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(dialog.get()));
    }
    QRgb at(int x, int y) { return dialog->grab().toImage().pixel(x, y) | 0xFF000000u; }

    test_support::TempDir dir;
    std::u16string path;
    std::unique_ptr<QDialog> dialog;
};

TEST_F(DialogPainterTest, TheDialogIsFramelessInsideTheSkinsFrame) {
    load_and_show();
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog->contentsMargins(), QMargins(4, 24, 4, 4));
    EXPECT_EQ(at(50, 10), qrgb(kFrame));  // the caption strip
    EXPECT_EQ(at(1, 50), qrgb(kFrame));   // the left border
    // Unloads while the dialog still exists, to see flags, margins and mask put back. TearDown
    // calls SkinUnLoad again, so a second call in a row has to be accepted.
    SkinUnLoad();
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog->contentsMargins(), QMargins());
    EXPECT_TRUE(dialog->mask().isEmpty());
}

TEST_F(DialogPainterTest, TheMaskLeavesOutTheKeyColouredCorner) {
    load_and_show();
    const QRegion mask = dialog->mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    // (2, 2) is the last pixel of the 3 x 3 key block and (3, 0) the first one beside it, so the
    // pair pins the edge of the cut.
    EXPECT_FALSE(mask.contains(QPoint(2, 2)));
    EXPECT_TRUE(mask.contains(QPoint(3, 0)));
    EXPECT_TRUE(mask.contains(QPoint(199, 0)));  // the top-right corner is not selected
    EXPECT_TRUE(mask.contains(QPoint(100, 50)));
}

TEST_F(DialogPainterTest, CloseButtonFollowsHoverAndPressAndCloses) {
    load_and_show();
    auto* painter = dynamic_cast<glimra::DialogPainter*>(
        glimra::SkinManager::instance().painterOf(dialog.get()));
    ASSERT_NE(painter, nullptr);
    const QRect close = painter->buttons().close;
    // The dialog is 200 wide with the measures of metrics(), hence the rectangle from the geometry
    // test; (186, 12) lies in its middle.
    ASSERT_EQ(close, QRect(178, 4, 16, 16));
    EXPECT_EQ(at(186, 12), qrgb(kClose[0]));
    QTest::mouseMove(dialog.get(), QPoint(186, 12));
    // For the close button 12 means hovered and 13 pressed; 0 means that no button is active.
    EXPECT_EQ(painter->buttonState(), 12);
    EXPECT_EQ(at(186, 12), qrgb(kClose[1]));
    QTest::mousePress(dialog.get(), Qt::LeftButton, {}, QPoint(186, 12));
    EXPECT_EQ(painter->buttonState(), 13);
    EXPECT_EQ(at(186, 12), qrgb(kClose[2]));
    // Dragged off the button: nothing pressed, and a release there does nothing.
    QTest::mouseMove(dialog.get(), QPoint(100, 60));
    EXPECT_EQ(painter->buttonState(), 0);
    // The press made before the drag still counts: coming back onto the button and releasing there
    // closes the dialog.
    QTest::mouseMove(dialog.get(), QPoint(186, 12));
    QTest::mouseRelease(dialog.get(), Qt::LeftButton, {}, QPoint(186, 12));
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace dialog_painter_test
