/*
 * Pins the placement arithmetic behind the picture on exact integers: where a picture lands in its
 * window, where the overview box sits, and how wheel and overview input move the zoom. The target
 * rectangle is checked from a table that feeds one parameterised test; the box and zoom functions
 * are called directly with literal rectangles. Target and box rectangles are in the window's
 * coordinates, zoom rectangles in the picture's pixels. No case needs a window, a render target or
 * the present thread.
 */
#include <gtest/gtest.h>

#include "platform/media/render/target_layout.h"

namespace platform::render {
namespace {

struct LayoutCase {
    const char* name;
    QRect window;
    // At 704 x 1152 the expected results count the height as 576: in mode 1 that gives (1024 -
    // 704) / 2 = 160 and (768 - 576) / 2 = 96.
    uint32_t width, height, mode;
    QRect expected;
};

// QRect(left, top, width, height).
const LayoutCase kLayouts[] = {
    {"native_fits_centred", {0, 0, 1024, 768}, 640, 480, 1, {192, 144, 640, 480}},
    {"native_too_small_fills", {0, 0, 320, 240}, 640, 480, 1, {0, 0, 320, 240}},
    {"field_doubled_native", {0, 0, 1024, 768}, 704, 1152, 1, {160, 96, 704, 576}},
    {"field_doubled_aspect", {0, 0, 704, 576}, 704, 1152, 2, {0, 0, 704, 576}},
    {"aspect_wide_window", {0, 0, 1000, 300}, 640, 480, 2, {300, 0, 400, 300}},
    {"aspect_tall_window", {0, 0, 400, 1000}, 640, 480, 2, {0, 350, 400, 300}},
    {"whole_window", {10, 20, 300, 200}, 640, 480, 0, {10, 20, 300, 200}},
    {"unknown_mode", {10, 20, 300, 200}, 640, 480, 7, {10, 20, 300, 200}},
    {"second_monitor_left", {-1600, 100, 1024, 768}, 640, 480, 1, {-1408, 244, 640, 480}},
    {"native_too_small_1080p", {0, 0, 480, 270}, 1920, 1080, 1, {0, 0, 480, 270}},
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, TargetRect) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(compute_target_rect(c.window, c.width, c.height, c.mode), c.expected);
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// An eighth of 640 would be 80, less than the 96 expected here.
TEST(OverviewBox, SmallPictureHasSide96) {
    // 96 x (96 x 480 / 640 = 72), 4 pixels from the lower right corner.
    EXPECT_EQ(compute_overview_box({0, 0, 1024, 768}, 640, 480), QRect(924, 692, 96, 72));
}

TEST(OverviewBox, LargePictureHasAnEighthOfItsWidth) {
    // 240 x 135.
    EXPECT_EQ(compute_overview_box({100, 50, 1024, 768}, 1920, 1080),
              QRect(100 + 1024 - 244, 50 + 768 - 139, 240, 135));
}

TEST(WheelZoom, TowardsTheUserOnTheWholePictureChangesNothing) {
    const QRect whole(0, 0, 640, 480);
    EXPECT_EQ(wheel_zoom(whole, 640, 480, -120), whole);
}

TEST(WheelZoom, AwayNarrowsByOneStepOnEachSide) {
    // Step 640 / 16 = 40 across, 480 x 40 / 640 = 30 down.
    EXPECT_EQ(wheel_zoom({0, 0, 640, 480}, 640, 480, 120), QRect(40, 30, 560, 420));
}

TEST(WheelZoom, StopsBeforeTwoStepsWide) {
    QRect z(0, 0, 640, 480);
    // Six calls narrow the width by 80 each, from 640 to 160; the other fourteen must return the
    // rectangle unchanged.
    for (int i = 0; i < 20; ++i)
        z = wheel_zoom(z, 640, 480, 120);
    // 640 - 2 x 40 x 6 = 160 would be the next; 160 - 80 = 80 is two steps.
    EXPECT_EQ(z.width(), 160);
    EXPECT_EQ(wheel_zoom(z, 640, 480, 120), z);
}

TEST(WheelZoom, TowardsTheUserWidensThenShowsTheWholePicture) {
    // Widened by 40 on each side, 560 reaches the full 640.
    const QRect z(40, 30, 560, 420);
    EXPECT_EQ(wheel_zoom(z, 640, 480, -120), QRect(0, 0, 640, 480));
    // Widening a shifted rectangle keeps it inside the picture.
    EXPECT_EQ(wheel_zoom({480, 360, 160, 120}, 640, 480, -120), QRect(400, 300, 240, 180));
}

TEST(ZoomClamp, ShiftsWithoutResizing) {
    EXPECT_EQ(clamp_zoom({-20, 400, 100, 100}, 640, 480), QRect(0, 380, 100, 100));
    EXPECT_EQ(clamp_zoom({600, -5, 100, 100}, 640, 480), QRect(540, 0, 100, 100));
}

TEST(Overview, CentresTheZoomOnThePointAndMapsTheOutline) {
    const QRect box(924, 692, 96, 72);
    const QRect zoom(0, 0, 320, 240);
    // The box's centre is the picture's centre.
    EXPECT_EQ(centre_zoom_on(zoom, box, {972, 728}, 640, 480), QRect(160, 120, 320, 240));
    // A corner point clamps.
    EXPECT_EQ(centre_zoom_on(zoom, box, {1019, 763}, 640, 480), QRect(320, 240, 320, 240));
    // The box is 96 / 640 of the picture's scale, so 160 becomes 24 and the left edge 924 + 24 =
    // 948.
    EXPECT_EQ(zoom_outline({160, 120, 320, 240}, box, 640, 480), QRect(948, 710, 48, 36));
    EXPECT_TRUE(zoomed_in({160, 120, 320, 240}, 640));
    EXPECT_FALSE(zoomed_in({0, 0, 640, 480}, 640));
}

}  // namespace
}  // namespace platform::render
