// The anchor layout: growing the player-shaped window moves the bottom-right
// buttons with it, stretches the seek bar and keeps the rest in place.
#include <gtest/gtest.h>

#include <QTest>

#include "tests/veltro_toolbar/button_fixture.h"

namespace toolbar_test {
namespace {

// Places buttons and child elements in a window of 512 by 390, grows it by 100 each way and
// compares the resulting rectangles with a table. The masks below are the anchor combinations the
// table uses. A second test grabs a small container and reads single pixels to check the bevel
// shading around two child elements.
constexpr uint32_t kLeftBottom = kAnchorLeft | kAnchorBottom;    // 9
constexpr uint32_t kRightBottom = kAnchorRight | kAnchorBottom;  // 10
constexpr uint32_t kStretchBottom = kLeftBottom | kAnchorRight;  // 11
constexpr uint32_t kAllEdges = kStretchBottom | kAnchorTop;      // 15

// QRect::right() and bottom() name the last pixel inside, while the record's edges lie one past
// it: x 432 with width 18 gives 449, stored as 450.
ElementRecord ChildElement(uint32_t id, QRect area, uint32_t flags) {
    ElementRecord element;
    element.kind = kElementChild;
    element.child_id = id;
    element.left = area.left();
    element.top = area.top();
    element.right = area.right() + 1;
    element.bottom = area.bottom() + 1;
    element.flags = flags;
    return element;
}

struct Shift {
    QRect before;
    uint32_t flags;
    QRect after;  // after growing by (100, 100)
};

class AnchorLayout : public ::testing::TestWithParam<Shift> {};

TEST_P(AnchorLayout, MovesByTheAnchors) {
    app();
    const Shift c = GetParam();
    CBmpbtnContainer bar;
    QWidget child(&bar);
    ButtonRecord button;
    button.left = c.before.left();
    button.top = c.before.top();
    button.right = c.before.right() + 1;
    button.bottom = c.before.bottom() + 1;
    button.flags = c.flags;
    // The button and the child element get the same rectangle and flags, so one expected result
    // serves both. The design size equals the first resize, so only the second one moves anything.
    bar.SetTables({button}, {ChildElement(8, c.before, c.flags)}, QSize(512, 390));
    bar.BindChild(8, &child);
    bar.resize(512, 390);
    bar.show();
    bar.resize(612, 490);
    EXPECT_EQ(bar.Buttons()[0].Rect(), c.after);
    EXPECT_EQ(bar.Elements()[0].Rect(), c.after);
    EXPECT_EQ(child.geometry(), c.after);
    // The design size ends at the new window size, not at the one given to SetTables.
    EXPECT_EQ(bar.DesignSize(), QSize(612, 490));
}

// With left and right anchored, the left edge stays at 110 and the right edge goes from 424 to
// 524, so the width grows from 314 to 414. A centred item moves by half the growth, 200 to 250.
INSTANTIATE_TEST_SUITE_P(Player, AnchorLayout,
                         ::testing::Values(
                             // speed buttons: bottom right, moved by 100 both ways
                             Shift{QRect(432, 347, 18, 18), kRightBottom, QRect(532, 447, 18, 18)},
                             // play button: bottom left
                             Shift{QRect(10, 341, 36, 36), kLeftBottom, QRect(10, 441, 36, 36)},
                             // seek bar: stretched by 100, moved down by 100
                             Shift{QRect(110, 355, 314, 14), kStretchBottom,
                                   QRect(110, 455, 414, 14)},
                             // video area: grows both ways
                             Shift{QRect(0, 0, 512, 310), kAllEdges, QRect(0, 0, 612, 410)},
                             // centred both ways
                             Shift{QRect(200, 100, 40, 20), kCentreHorizontally | kCentreVertically,
                                   QRect(250, 150, 40, 20)},
                             // no anchor: stays
                             Shift{QRect(5, 5, 10, 10), 0, QRect(5, 5, 10, 10)}));

// The rings lie outside the child: it starts at x = 20, so they are read at 19 and 17. Over a grey
// of 100 the raised bevel adds 15 next to the child and 5 at the outer ring; the sunken one takes
// 15 away.
TEST(Bevel, LightensTheRingsAroundAChild) {
    app();
    CBmpbtnContainer bar;
    ElementRecord back;
    back.kind = kElementSolid;
    back.colour = QColor(100, 100, 100);
    back.left = 0;
    back.top = 0;
    back.right = 60;
    back.bottom = 40;
    ElementRecord raised = ChildElement(3, QRect(20, 10, 20, 20), kBevel);
    ElementRecord sunken = ChildElement(4, QRect(5, 10, 8, 8), kBevel | kBevelSunken);
    bar.SetTables({}, {back, raised, sunken}, QSize(60, 40));
    bar.resize(60, 40);
    const QImage picture = bar.grab().toImage();
    EXPECT_EQ(qRed(picture.pixel(19, 20)), 115);  // innermost ring
    EXPECT_EQ(qRed(picture.pixel(17, 20)), 105);  // outermost ring
    EXPECT_EQ(qRed(picture.pixel(4, 12)), 85);
    EXPECT_EQ(qRed(picture.pixel(50, 35)), 100);  // untouched
}

}  // namespace
}  // namespace toolbar_test
