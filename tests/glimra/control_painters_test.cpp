// Spin box halves, the combo box's list frame, and the looks of progress
// bars and edits on a small skin.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include <QStyleOptionSpinBox>
#include "glimra/glimra.h"
#include "glimra/painters/control_painters.h"
#include "glimra/report_sink.h"
#include "glimra/skin_manager.h"
#include "tests/glimra/qt_app.h"
#include "tests/glimra/skinned_window_fixture.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace control_painters_test {

using glimra_test::Bytes;

// Checks the geometry helpers for spin box halves and combo list frames with plain numbers, then
// the same painters on live widgets. The widget tests share a fixture that writes a small skin of
// flat colours; each test creates its control in the window, loads the skin, shows the window, and
// then reads pixels, sizes or painter state. The colours differ from piece to piece, so a pixel
// tells which picture was drawn there.
TEST(SpinHalvesTest, TheTwoMiddleRowsHitNeitherHalf) {
    const QRect column(0, 0, 16, 20);
    for (int y = 0; y < 20; ++y) {
        // In a column 20 high, rows 0 to 8 give 1, rows 9 and 10 give 0, and rows 11 to 19 give 2.
        const int expected = y <= 8 ? 1 : (y >= 11 ? 2 : 0);
        EXPECT_EQ(glimra::spin_half_at(column, false, QPoint(8, y)), expected) << y;
    }
    EXPECT_EQ(glimra::spin_half_at(column, false, QPoint(16, 5)), 0);  // beside the column
    // The rectangles are wider than the hit areas: the upper one covers rows 0 to 9, yet row 9
    // hits nothing.
    EXPECT_EQ(glimra::spin_half_rect(column, false, 1), QRect(0, 0, 16, 10));
    EXPECT_EQ(glimra::spin_half_rect(column, false, 2), QRect(0, 11, 16, 9));
    // With the flag true the halves lie side by side: x = 12 of 20 is past the middle, so y does
    // not matter here.
    EXPECT_EQ(glimra::spin_half_at(QRect(0, 0, 20, 16), true, QPoint(12, 4)), 2);
}

TEST(ComboFrameTest, TheListFrameFitsItsItems) {
    // The height is items times row height plus 2, capped by the last argument: 3 x 16 + 2 = 50,
    // while 20 x 16 + 2 = 322 is cut to 200. An empty list keeps the 2.
    EXPECT_EQ(glimra::drop_frame_height(3, 16, 200), 50);
    EXPECT_EQ(glimra::drop_frame_height(20, 16, 200), 200);
    EXPECT_EQ(glimra::drop_frame_height(0, 16, 200), 2);
}

constexpr uint32_t kTrack = 0x00305070, kBar = 0x00E08020, kEditBack = 0x00F0E0D0;

Bytes solid(int w, int h, uint32_t rgb) {
    glimra_test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.solid = rgb;
    return glimra_test::bmp_file(s);
}

// Splits a 30 x 30 picture at 5 and 25 into nine flat pieces. Red encodes the column and green the
// row as 40, 100 or 160, so (15, 0) gives red 100 and green 40.
uint32_t zones(int x, int y) {
    const uint32_t zx = x < 5 ? 0 : (x < 25 ? 1 : 2), zy = y < 5 ? 0 : (y < 25 ? 1 : 2);
    return (40 + 60 * zx) << 16 | (40 + 60 * zy) << 8 | 10;
}

QRgb qrgb(uint32_t rgb) {
    return qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

class ControlPaintersTest : public glimra_test::SkinnedWindowFixture<> {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
        glimra_test::SkinSpec spec;
        spec.pictures[{10, 0}] = solid(30, 30, kTrack);  // G0 state 0: horizontal background
        spec.pictures[{10, 2}] = solid(12, 12, kBar);    // G2 state 0: horizontal bar (tiled)
        glimra_test::BmpSpec border;
        border.width = 30;
        border.height = 30;
        border.colour = zones;
        spec.pictures[{2, 0}] = glimra_test::bmp_file(border);  // G0 state 0
        spec.pictures[{2, 5}] = solid(20, 20, kEditBack);       // S0
        write_skin(spec, "controls.bsk");
    }
    // Kept apart from SetUp so that a test can add its control to the window before the skin is
    // loaded.
    void load_and_show() {
        ASSERT_EQ(SkinLoad(path.c_str()), 1);
        window->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(window.get()));
    }
    static QRgb at(QWidget* w, int x, int y) {
        // Forces the alpha byte to 0xFF, because qRgb always sets it and the comparison is on the
        // whole value.
        return w->grab().toImage().pixel(x, y) | 0xFF000000u;
    }
};

TEST_F(ControlPaintersTest, ProgressBarTilesItsBarOverTheTrack) {
    auto* bar = new QProgressBar(window.get());
    bar->setGeometry(10, 10, 100, 20);
    bar->setRange(0, 100);
    bar->setValue(50);
    load_and_show();
    EXPECT_EQ(at(bar, 5, 3), qrgb(kBar));
    // Half of the 100-pixel bar is filled, which has room for four tiles of 12 pixels but not for
    // a fifth.
    EXPECT_EQ(at(bar, 46, 3), qrgb(kBar));    // the fourth whole tile ends at 48
    EXPECT_EQ(at(bar, 49, 3), qrgb(kTrack));  // the remainder stays undrawn
    EXPECT_EQ(at(bar, 90, 3), qrgb(kTrack));
}

TEST_F(ControlPaintersTest, EditDrawsItsBorderPiecesAroundTheBackground) {
    auto* edit = new QLineEdit(window.get());
    edit->setGeometry(10, 10, 100, 24);
    load_and_show();
    // The picture is 30 x 30 and the edit 100 x 24, so the far corner (99, 23) must show picture
    // pixel (29, 29), and the top middle a pixel from the top middle piece.
    EXPECT_EQ(at(edit, 0, 0), qrgb(zones(0, 0)));
    EXPECT_EQ(at(edit, 99, 23), qrgb(zones(29, 29)));
    EXPECT_EQ(at(edit, 50, 0), qrgb(zones(15, 0)));
    EXPECT_EQ(at(edit, 95, 12), qrgb(kEditBack));
}

TEST_F(ControlPaintersTest, TheComboListsFrameFitsItsItems) {
    auto* combo = new QComboBox(window.get());
    combo->setGeometry(10, 10, 120, 24);
    combo->addItems({"one", "two", "three"});
    load_and_show();
    combo->showPopup();
    QWidget* frame = combo->view()->window();
    ASSERT_TRUE(frame->isVisible());
    // The writer's combo element has an item height (B0) of 7: 3 x 7 + 2.
    EXPECT_EQ(frame->height(), glimra::drop_frame_height(3, 7, 1000));
    combo->hidePopup();
}

TEST_F(ControlPaintersTest, SpinHalvesFollowTheMouse) {
    auto* spin = new QSpinBox(window.get());
    spin->setGeometry(10, 10, 80, 20);
    load_and_show();
    auto* painter =
        dynamic_cast<glimra::SpinPainter*>(glimra::SkinManager::instance().painterOf(spin));
    // The cast gives null if the spin box has no painter or one of another type, so the test stops
    // before using it.
    ASSERT_NE(painter, nullptr);
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_All;
    const QRect up =
        spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
    // Three rows below the top of the up button keeps clear of the middle rows that hit neither
    // half.
    QTest::mouseMove(spin, QPoint(up.center().x(), up.top() + 3));
    EXPECT_EQ(painter->state(), 1);
    QTest::mousePress(spin, Qt::LeftButton, {}, QPoint(up.center().x(), up.top() + 3));
    EXPECT_EQ(painter->state(), 2);
    // A new QSpinBox starts at 0 with a step of 1, so one press on the upper half gives 1.
    EXPECT_EQ(spin->value(), 1);  // the box keeps its own behaviour
    QTest::mouseRelease(spin, Qt::LeftButton, {}, QPoint(up.center().x(), up.top() + 3));
}

}  // namespace control_painters_test
