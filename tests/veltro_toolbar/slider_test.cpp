// The sliders: paging near the ends, dragging, and paints that survive an
// empty range or a window narrower than the thumb.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "tests/veltro_toolbar/qt_app.h"
#include "veltro/ui/toolbar/slider_ctl.h"

namespace veltro::toolbar {
namespace {

// Sends mouse input and direct calls to the slider controls, then checks the position, the
// scrolled signals and the painted pixels. Most expected numbers rest on this width: with 300
// pixels of travel, a range of 0 to 1000 maps x = 6 to 0 and x = 306 to 1000. The paging and
// odd-shape tests run over tables, and the others follow a single slider through a fixed sequence.
// Each scrolled signal is read as a code followed by a position.
constexpr int kWidth = 313;  // a travel of 300 pixels
constexpr int kHeight = 14;

struct PageCase {
    int32_t start;
    bool click_after_thumb;
    int32_t expected;
    int expected_code;
};

class SliderPaging : public ::testing::TestWithParam<PageCase> {};

TEST_P(SliderPaging, StopsAtTheEndsInsteadOfOvershooting) {
    toolbar_test::app();
    const PageCase c = GetParam();
    CBarSliderCtl slider;
    slider.resize(kWidth, kHeight);
    slider.SetRange(0, 1000);
    slider.SetPos(c.start);
    slider.show();
    QSignalSpy spy(&slider, &CSliderCtl::scrolled);
    const QRect thumb = slider.GetThumbRect();
    // The window's last or first pixel: off the thumb at every start of the table.
    const QPoint at(c.click_after_thumb ? kWidth - 1 : 0, kHeight / 2);
    // A press on the thumb would start a drag instead of a page, so this has to hold before the
    // press.
    ASSERT_FALSE(thumb.contains(at));
    QTest::mousePress(&slider, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at);
    EXPECT_EQ(slider.GetPos(), c.expected);
    // The press pages and sends the first signal; the release sends the second with the final
    // position, although nothing was dragged.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), c.expected_code);
    EXPECT_EQ(spy[1][0].toInt(), kScrollThumbReleased);
    EXPECT_EQ(spy[1][1].toInt(), c.expected);
}

// A page is 10, but one that would land just short of an end goes all the way: 15 gives 0 instead
// of 5, and 985 gives 1000 instead of 995. From 20 the page lands on 10 and stays there.
INSTANTIATE_TEST_SUITE_P(Cases, SliderPaging,
                         ::testing::Values(PageCase{995, true, 1000, kScrollPageTowardsMax},
                                           PageCase{995, false, 985, kScrollPageTowardsMin},
                                           PageCase{15, false, 0, kScrollPageTowardsMin},
                                           PageCase{20, false, 10, kScrollPageTowardsMin},
                                           PageCase{500, true, 510, kScrollPageTowardsMax},
                                           PageCase{985, true, 1000, kScrollPageTowardsMax}));

TEST(SliderDrag, ReportsEachPositionAndTheRelease) {
    toolbar_test::app();
    CBarSliderCtl slider;
    slider.resize(kWidth, kHeight);
    slider.SetRange(0, 1000);
    slider.show();
    QSignalSpy spy(&slider, &CSliderCtl::scrolled);
    // Gripping the thumb at its centre leaves no offset between pointer and thumb, so the x values
    // below convert directly to positions.
    const QPoint grip = slider.GetThumbRect().center();
    QTest::mousePress(&slider, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(slider.IsDragging());
    // x = 6 + 150 is half the travel: 500; x = 6 + 300 is the end.
    QTest::mouseMove(&slider, QPoint(156, kHeight / 2));
    QTest::mouseMove(&slider, QPoint(306, kHeight / 2));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(306, kHeight / 2));
    EXPECT_FALSE(slider.IsDragging());
    // Two moves and one release: the press on the thumb sends no signal of its own.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].toInt(), kScrollThumbDragged);
    EXPECT_EQ(spy[0][1].toInt(), 500);
    EXPECT_EQ(spy[1][0].toInt(), kScrollThumbDragged);
    EXPECT_EQ(spy[1][1].toInt(), 1000);
    EXPECT_EQ(spy[2][0].toInt(), kScrollThumbReleased);
    EXPECT_EQ(spy[2][1].toInt(), 1000);
}

TEST(SliderRange, IsOrderedAndCutsThePosition) {
    toolbar_test::app();
    CThumbSliderCtl slider;
    slider.SetRange(0, 1000);
    slider.SetPos(800);
    // Reversed bounds are put in order, giving 0 to 500, and the position of 800 is cut to the new
    // maximum. SetPos and SetMark, in contrast, refuse a value outside the range and keep the old
    // one.
    slider.SetRange(500, 0);
    EXPECT_EQ(slider.Minimum(), 0);
    EXPECT_EQ(slider.Maximum(), 500);
    EXPECT_EQ(slider.GetPos(), 500);
    slider.SetPos(700);  // outside: refused
    EXPECT_EQ(slider.GetPos(), 500);
    slider.SetMark(501);
    EXPECT_EQ(slider.GetMark(), 0);
}

struct OddShape {
    int width;
    int32_t min, max, pos;
};

class SliderOddShapes : public ::testing::TestWithParam<OddShape> {};

// A playback of duration 0 gives a range 0..0; a squeezed window can be
// narrower than the thumb. Both paint and map points without dividing by 0.
TEST_P(SliderOddShapes, PaintAndPointMapping) {
    toolbar_test::app();
    const OddShape c = GetParam();
    CBarSliderCtl bar;
    CThumbSliderCtl wedge;
    CBarSliderCtl upright(nullptr, true);
    for (CSliderCtl* slider : {static_cast<CSliderCtl*>(&bar), static_cast<CSliderCtl*>(&wedge),
                               static_cast<CSliderCtl*>(&upright)}) {
        // The size is square so that the upright slider gets the same short length along its own
        // axis.
        slider->resize(c.width, c.width);
        slider->SetRange(c.min, c.max);
        slider->SetPos(c.pos);
        slider->SetMark(c.pos);
        const QImage picture = slider->grab().toImage();
        // Grabbing a widget of width 0 gives a null image, so that is the one case where no
        // picture is expected.
        EXPECT_EQ(picture.isNull(), c.width == 0);
        // With no range or no travel, a point has nothing to select and maps to the minimum, which
        // is 7 in the last case, not 0.
        EXPECT_EQ(slider->PointToValue(QPoint(c.width / 2, c.width / 2)), c.min);
    }
}

// The travel is the width less 13, as 313 gives 300: width 13 leaves 0 and width 5 would leave -8.
// The first and last cases have an empty range instead.
INSTANTIATE_TEST_SUITE_P(Cases, SliderOddShapes,
                         ::testing::Values(OddShape{200, 0, 0, 0}, OddShape{5, 0, 1000, 300},
                                           OddShape{13, 0, 1000, 1000}, OddShape{0, 0, 1000, 10},
                                           OddShape{12, 7, 7, 7}));

TEST(SliderPixels, ChannelShowsMarkAndPositionColours) {
    toolbar_test::app();
    CBarSliderCtl bar;
    bar.resize(kWidth, kHeight);
    bar.SetRange(0, 1000);
    bar.SetMark(800);
    bar.SetPos(200);
    const QImage picture = bar.grab().toImage();
    const int y = kHeight / 2 - 1;
    // Travel 300: the position ends at x = 6 + 60, the mark at 6 + 240.
    EXPECT_EQ(picture.pixel(6 + 30, y), kChannelPosition);
    // x = 156 lies past the position at 66 but before the mark at 246, so the mark's colour shows;
    // x = 286 is beyond both.
    EXPECT_EQ(picture.pixel(6 + 150, y), kChannelMark);
    EXPECT_EQ(picture.pixel(6 + 280, y), kChannelRest);
}

// Position 50 of 100 ends at x = 6 + 150 = 156, so the samples at 26 and 286 fall on either side
// of it.
TEST(SliderPixels, WedgeIsTheAccentUpToThePosition) {
    toolbar_test::app();
    CThumbSliderCtl wedge;
    wedge.resize(kWidth, 30);
    wedge.SetRange(0, 100);
    wedge.SetPos(50);
    const QImage picture = wedge.grab().toImage();
    EXPECT_EQ(picture.pixel(6 + 20, 26), kWedgePosition);
    EXPECT_EQ(picture.pixel(6 + 280, 26), kWedgeFill);
    // The bottom row is not part of the wedge: x = 100 is left of the position, yet it keeps the
    // channel's colour.
    EXPECT_EQ(picture.pixel(100, 29), kChannelRest);
}

}  // namespace
}  // namespace veltro::toolbar
