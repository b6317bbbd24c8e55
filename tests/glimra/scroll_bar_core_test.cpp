// The scroll bar's geometry, hit-testing, drag and repeat timers, driven on a
// manual clock.
#include <gtest/gtest.h>

#include "glimra/painters/scroll_bar_core.h"

namespace {

using glimra::AxisSpan;
using glimra::ScrollBarCore;
using glimra::ScrollGeometry;
using glimra::ScrollInfo;
using glimra::ScrollNotification;

// Minimum 0, maximum 99, page 10, position, and -1 for no drag in progress. The last position that
// shows a full page is 99 - 10 + 1 = 90.
ScrollInfo range_0_99_page_10(int32_t pos) {
    return ScrollInfo{0, 99, 10, pos, -1};
}

// Two 16-pixel arrows leave a track of 200 - 32 = 168. The thumb takes 168 * 10 / 100 = 16 of it,
// rounded down, so 152 pixels are free and position 90 puts the thumb at 16 + 152 = 168.
TEST(ScrollGeometryTest, ThumbAndTrackOfA200PixelBar) {
    const ScrollGeometry at0 = ScrollGeometry::of(range_0_99_page_10(0), 16, 200);
    EXPECT_EQ(at0.track, 168);
    EXPECT_EQ(at0.thumb_length, 16);
    EXPECT_EQ(at0.range, 90);
    EXPECT_EQ(at0.span(glimra::kPartThumb), (AxisSpan{16, 32}));
    EXPECT_EQ(at0.span(glimra::kPartFirstArrow), (AxisSpan{0, 16}));
    EXPECT_EQ(at0.span(glimra::kPartSecondArrow), (AxisSpan{184, 200}));
    const ScrollGeometry at90 = ScrollGeometry::of(range_0_99_page_10(90), 16, 200);
    EXPECT_EQ(at90.span(glimra::kPartThumb), (AxisSpan{168, 184}));
    EXPECT_EQ(at90.span(glimra::kPartPageBefore), (AxisSpan{16, 168}));
}

// Two full arrows need 32 pixels; with only 20 each gets half, and the hit test changes over at 10
// with nothing in between.
TEST(ScrollGeometryTest, AShortBarHasHalfArrowsAndNoThumb) {
    const ScrollGeometry g = ScrollGeometry::of(range_0_99_page_10(0), 16, 20);
    EXPECT_EQ(g.arrow_end, 10);
    EXPECT_EQ(g.thumb_length, 0);
    EXPECT_EQ(g.hitTest(9), glimra::kPartFirstArrow);
    EXPECT_EQ(g.hitTest(10), glimra::kPartSecondArrow);
}

// Thumb lengths at the limits. A track of 11 is too short for the 12-pixel minimum, so there is no
// thumb; a page of 1 in 10000 rounds to 0 and is raised to 12; nothing to scroll gives 0 again.
TEST(ScrollGeometryTest, EdgeRanges) {
    const struct {
        const char* name;
        ScrollInfo info;
        int32_t length;
        int32_t thumb;
    } cases[] = {
        {"track shorter than 12", ScrollInfo{0, 99, 10, 0, -1}, 32 + 11, 0},
        {"small page raised to 12", ScrollInfo{0, 9999, 1, 0, -1}, 200, 12},
        {"page covers the range", ScrollInfo{0, 9, 10, 0, -1}, 200, 0},
        {"max = min - 1 (no items)", ScrollInfo{5, 4, 0, 0, -1}, 200, 0},
        {"full 32-bit positions", ScrollInfo{0, 2000000000, 1000000, 1999000001, -1}, 200, 12},
    };
    for (const auto& c : cases) {
        const ScrollGeometry g = ScrollGeometry::of(c.info, 16, c.length);
        EXPECT_EQ(g.thumb_length, c.thumb) << c.name;
        // Holds even without a thumb: its start and end stay between the two arrows.
        EXPECT_GE(g.thumb_start, g.arrow_end) << c.name;
        EXPECT_LE(g.thumb_start + g.thumb_length, c.length - g.arrow_end) << c.name;
    }
    // A position past 65535 still moves the thumb to the end.
    const ScrollGeometry end =
        ScrollGeometry::of(ScrollInfo{0, 2000000000, 1000000, 1999000001, -1}, 16, 200);
    // The position is the last one, and multiplied by the free track of 156 pixels it goes far
    // past 32 bits; the thumb must still end at the second arrow, 200 - 16.
    EXPECT_EQ(end.span(glimra::kPartThumb).end, 184);
}

// The thickness is also the arrow length, so the spans worked out in the geometry tests apply to
// this bar as well.
ScrollBarCore bar(int32_t pos) {
    ScrollBarCore core;
    core.setThickness(16);
    core.setLength(200);
    core.setInfo(range_0_99_page_10(pos));
    return core;
}

TEST(ScrollBarCoreTest, DraggingTheThumbTracksAndEndsWithThePosition) {
    ScrollBarCore core = bar(0);
    // Pixel 20 is inside the thumb [16, 32), so this starts a drag rather than paging.
    core.press(20, 0);
    EXPECT_TRUE(core.dragging());
    core.move(20 + 76);  // half the free track: 152 / 2
    core.move(20 + 76);  // no change, no notification
    core.move(1000);     // held at the end of the range
    core.release();
    // Moving by 76 gives 76 * 90 / 152 = 45. Only changes of position are reported while tracking,
    // and the release adds one final notification.
    const std::vector<ScrollNotification> expected = {
        {glimra::kThumbTrack, 45}, {glimra::kThumbTrack, 90}, {glimra::kThumbPosition, 90}};
    EXPECT_EQ(core.takeNotifications(), expected);
    EXPECT_EQ(core.info().track_pos, -1);
}

TEST(ScrollBarCoreTest, HoldingAnArrowRepeatsAfter500ThenEvery100UntilTheEnd) {
    // Position 95 is past the last full-page position 90 but below the maximum 99, and the repeat
    // runs on until the position equals the maximum.
    ScrollBarCore core = bar(95);
    core.press(190, 1000);  // the second arrow
    EXPECT_EQ(core.takeNotifications().size(), 1u);
    core.advance(1499, 190);
    EXPECT_TRUE(core.takeNotifications().empty());
    core.advance(1500, 190);
    EXPECT_EQ(core.takeNotifications().size(), 1u);
    EXPECT_TRUE(core.repeating());
    core.advance(1599, 190);
    EXPECT_TRUE(core.takeNotifications().empty());
    // One late call delivers each repeat that has fallen due, not just the latest.
    core.advance(1800, 190);  // 1600, 1700, 1800
    EXPECT_EQ(core.takeNotifications().size(), 3u);
    ScrollInfo at_end = core.info();
    at_end.pos = at_end.max;  // the parent moved it to the end
    core.setInfo(at_end);
    core.advance(1900, 190);
    EXPECT_TRUE(core.takeNotifications().empty());
    // The timer is gone although the button is still held.
    EXPECT_FALSE(core.nextTimerMs().has_value());
    core.release();
}

TEST(ScrollBarCoreTest, LeavingThePressedPartSuspendsTheRepeat) {
    ScrollBarCore core = bar(50);
    core.press(5, 0);  // the first arrow
    // Drops the notification sent by the press itself, so that later counts cover repeats only.
    core.takeNotifications();
    core.move(100);
    // The first repeat was due at 500, but the pointer is off the arrow, so nothing is sent.
    core.advance(700, 100);
    EXPECT_TRUE(core.takeNotifications().empty());
    core.move(5);
    core.advance(800, 5);
    // Back on the arrow, the repeat resumes with a single notification and doesn't make up for
    // those missed while away.
    EXPECT_EQ(core.takeNotifications().size(), 1u);
    core.release();
    core.advance(2000, 5);
    EXPECT_TRUE(core.takeNotifications().empty());
}

TEST(ScrollBarCoreTest, PageRepeatStopsWhenTheThumbReachesThePointer) {
    ScrollBarCore core = bar(0);
    core.press(150, 0);  // page area after the thumb
    EXPECT_EQ(core.takeNotifications(), (std::vector<ScrollNotification>{{3, 0}}));
    ScrollInfo moved = core.info();
    // 80 * 152 / 90 = 135, and 16 + 135 = 151.
    moved.pos = 80;  // thumb now [151, 167): under the pointer
    core.setInfo(moved);
    // The pointer is given as 155 because the thumb, starting at 151, doesn't reach the pressed
    // pixel 150.
    core.advance(500, 155);
    EXPECT_TRUE(core.takeNotifications().empty());
    EXPECT_FALSE(core.nextTimerMs().has_value());
}

}  // namespace
