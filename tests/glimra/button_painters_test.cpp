// The button painters on the offscreen platform: looks through grab(),
// behaviour through QTest input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/painters/button_painters.h"
#include "glimra/report_sink.h"
#include "glimra/skin_manager.h"
#include "tests/glimra/qt_app.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace button_painters_test {

using glimra_test::Bytes;

// Solid colours of the push button's five state pictures.
constexpr uint32_t kFace[5] = {0x00C00000, 0x0000C000, 0x000000C0, 0x00C0C000, 0x00808080};
constexpr uint32_t kUnchecked = 0x00204060, kChecked = 0x00A0B0C0;

Bytes solid(int w, int h, uint32_t rgb) {
    glimra_test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.solid = rgb;
    return glimra_test::bmp_file(s);
}

// qRgb sets the alpha byte to 0xFF, which is why the pixels read from grabbed images are OR-ed
// with 0xFF000000 before they are compared.
QRgb qrgb(uint32_t rgb) {
    return qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Gives each ninth of the 30 x 30 picture its own colour, so a pixel tells which piece it came
// from. For (1, 28) the zones are 0 and 2, which makes red 40, green 160 and blue 10.
uint32_t zones(int x, int y) {
    const uint32_t zx = x < 5 ? 0 : (x < 25 ? 1 : 2), zy = y < 5 ? 0 : (y < 25 ? 1 : 2);
    return (40 + 60 * zx) << 16 | (40 + 60 * zy) << 8 | 10;
}

// SetUp writes the skin file and makes a window that is not yet shown. A test then adds its
// controls to the window and calls load_and_show() before it grabs or clicks.
class ButtonPaintersTest : public ::testing::Test {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
        glimra_test::SkinSpec spec;
        for (int s = 0; s < 5; ++s)
            spec.pictures[{1, s}] = solid(20, 20, kFace[s]);
        // Two slots per state, unchecked then checked: state 3 uses slots 6 and 7. The colours
        // repeat in all five states, so a check of the mark does not depend on hover or focus.
        for (int s = 0; s < 5; ++s) {
            spec.pictures[{8, 2 * s}] = solid(13, 13, kUnchecked);  // G0 state s
            spec.pictures[{8, 2 * s + 1}] = solid(13, 13, kChecked);
        }
        glimra_test::BmpSpec frame;
        frame.width = 30;
        frame.height = 30;
        frame.colour = zones;
        spec.pictures[{14, 0}] = glimra_test::bmp_file(frame);
        test_support::write_file(
            dir / "buttons.bsk",
            glimra_test::container(glimra_test::skin_stream(spec), 6, Z_DEFAULT_STRATEGY));
        const QString p = QString::fromStdString((dir / "buttons.bsk").string());
        path.assign(reinterpret_cast<const char16_t*>(p.utf16()), static_cast<size_t>(p.size()));
        window = std::make_unique<QWidget>();
        window->resize(300, 300);
    }
    // The window goes first and takes its child controls with it, so none of them is left when the
    // skin is unloaded.
    void TearDown() override {
        window.reset();
        SkinUnLoad();
        glimra::set_report_sink({});
    }
    // A failed ASSERT leaves this helper but not the test that called it, which carries on with
    // its next line.
    void load_and_show() {
        ASSERT_EQ(SkinLoad(path.c_str()), 1);
        window->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(window.get()));
    }
    // Samples the middle column at row 3, near the top edge and not halfway down: (40, 3) for a
    // button of 80 x 30.
    static QRgb centre(QWidget* w) {
        const QImage image = w->grab().toImage();
        return image.pixel(image.width() / 2, 3) | 0xFF000000u;
    }

    test_support::TempDir dir;
    std::u16string path;
    std::unique_ptr<QWidget> window;
};

TEST_F(ButtonPaintersTest, PushButtonShowsThePictureOfItsState) {
    auto* button = new QPushButton("", window.get());
    button->setGeometry(10, 10, 80, 30);
    button->setFocusPolicy(Qt::NoFocus);  // unfocused: the normal picture
    load_and_show();
    EXPECT_EQ(centre(button), qrgb(kFace[0]));
    QTest::mousePress(button, Qt::LeftButton);
    // Grabbed between press and release, so the button is still held down and shows slot 2.
    EXPECT_EQ(centre(button), qrgb(kFace[2]));
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(centre(button), qrgb(kFace[3]));  // focused after the click
    button->setEnabled(false);
    EXPECT_EQ(centre(button), qrgb(kFace[4]));
}

TEST_F(ButtonPaintersTest, AClickNeedsAPressOnTheControl) {
    auto* button = new QPushButton("Go", window.get());
    button->setGeometry(10, 10, 80, 30);
    auto* other = new QPushButton("Other", window.get());
    other->setGeometry(10, 100, 80, 30);
    load_and_show();
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::mousePress(other, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    // Pressed inside, released outside: no click either.
    QTest::mousePress(button, Qt::LeftButton);
    // The point is relative to the button, which is 80 x 30, so (200, 200) lies well outside it.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonPaintersTest, RadioButtonsUncheckTheirIdRangeOnly) {
    // The starts at 10 and 20 cut the ids into three ranges: below 10, 10 to 19, and 20 upwards.
    const struct {
        int id;
        bool group_start;
    } layout[] = {{5, false}, {10, true}, {11, false}, {12, false}, {20, true}, {21, false}};
    std::vector<QRadioButton*> radios;
    int y = 0;
    for (const auto& l : layout) {
        auto* r = new QRadioButton(QString::number(l.id), window.get());
        r->setGeometry(10, y += 25, 100, 20);
        r->setProperty("controlId", l.id);
        r->setProperty(glimra::kGroupStartProperty, l.group_start);
        radios.push_back(r);
    }
    load_and_show();
    // Qt by default lets one radio button among siblings be checked, which would leave just the
    // last of these on. The expected list needs 5, 20 and 21 checked together, so the skinned
    // buttons must not follow that default.
    for (QRadioButton* r : radios)
        r->setChecked(true);
    QTest::mouseClick(radios[3], Qt::LeftButton, {}, QPoint(90, 10));  // id 12, right of its text
    // In layout order. The click on 12 clears 10 and 11, its neighbours in the range from 10 to
    // 19, and leaves the other ranges as they were.
    const bool expected[] = {true, false, false, true, true, true};
    for (size_t i = 0; i < radios.size(); ++i)
        EXPECT_EQ(radios[i]->isChecked(), expected[i]) << layout[i].id;
    QTest::mouseClick(radios[3], Qt::LeftButton, {},
                      QPoint(90, 10));  // a second click keeps it checked
    EXPECT_TRUE(radios[3]->isChecked());
}

TEST(RadioGroupTest, RangesFromTheGroupStarts) {
    using glimra::RadioEntry;
    // Clicked 12 in [10, 20): 10 and 11 go, 5 is below the range, 20 and
    // after are the next group.
    const std::vector<RadioEntry> radios = {{5, false, false}, {10, true, false},
                                            {12, false, true}, {11, false, false},
                                            {20, true, false}, {15, false, false}};
    // The result holds positions in the vector, not ids: 1 is id 10 and 3 is id 11. Position 5 is
    // absent: its id 15 is below 20, but it stands after the group start at 20.
    EXPECT_EQ(glimra::radio_group_to_uncheck(radios), (std::vector<size_t>{1, 3}));
    // No group start at all: everything from 0 to the open end.
    const std::vector<RadioEntry> open = {{3, false, false}, {4, false, true}, {9, false, false}};
    // The clicked entry, at position 1, is not reported itself.
    EXPECT_EQ(glimra::radio_group_to_uncheck(open), (std::vector<size_t>{0, 2}));
}

TEST_F(ButtonPaintersTest, CheckBoxShowsItsRealStateAndTogglesIndeterminateToUnchecked) {
    auto* box = new QCheckBox("Check", window.get());
    box->setGeometry(10, 10, 120, 21);
    // Plain Qt steps a tristate box from partially checked to checked, and from unchecked to
    // partially checked. The clicks below expect partially checked to unchecked to checked, so
    // they would fail on an unskinned box.
    box->setTristate(true);
    box->setCheckState(Qt::Checked);
    load_and_show();
    const QImage checked = box->grab().toImage();
    EXPECT_EQ(checked.pixel(6, 10) | 0xFF000000u,
              qrgb(kChecked));  // the mark's box: (0, 4, 13, 13)
    box->setCheckState(Qt::PartiallyChecked);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_EQ(box->grab().toImage().pixel(6, 10) | 0xFF000000u, qrgb(kUnchecked));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(box->checkState(), Qt::Checked);
}

TEST(CheckBoxGeometryTest, ASmallControlShrinksTheBox) {
    // The box is square here and limited by the control's height: 10 is less than 13, so it
    // becomes 10 x 10 at the top. With height 21 it keeps its size and is centred, (21 - 13) / 2 =
    // 4. A picture with no height gives an empty rectangle.
    EXPECT_EQ(glimra::check_box_rect(10, QSize(13, 13)), QRect(0, 0, 10, 10));
    EXPECT_EQ(glimra::check_box_rect(21, QSize(13, 13)), QRect(0, 4, 13, 13));
    EXPECT_TRUE(glimra::check_box_rect(21, QSize(13, 0)).isEmpty());
}

TEST_F(ButtonPaintersTest, GroupBoxFrameComesFromTheBitmapsPieces) {
    auto* group = new QGroupBox(window.get());
    group->setGeometry(10, 10, 100, 60);
    load_and_show();
    const QImage image = group->grab().toImage();
    // Corner 4 (the group box element's corner size in this skin is 14 + 1).
    const int c = 15;
    // Far corners are matched by their distance from the edge: row 58 of 60 is one short of the
    // last, as row 28 is in the 30-pixel picture.
    EXPECT_EQ(image.pixel(1, 59 - 1) | 0xFF000000u, qrgb(zones(1, 28)));        // bottom-left
    EXPECT_EQ(image.pixel(99 - 1, 59 - 1) | 0xFF000000u, qrgb(zones(28, 28)));  // bottom-right
    // Row 30 lies between the corner pieces, which take rows 0 to 14 and 45 to 59, so this pixel
    // comes from the left edge piece.
    EXPECT_EQ(image.pixel(c / 2, 30) | 0xFF000000u, qrgb(zones(c / 2, 15)));    // left edge
}

}  // namespace button_painters_test
