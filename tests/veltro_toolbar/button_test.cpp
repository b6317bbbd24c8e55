// Button states and events of the bitmap-button container under QTest
// input: push, press-reporting, toggle and radio items, disabled and hidden
// items, the picture each state draws, and the tooltip text.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "tests/veltro_toolbar/button_fixture.h"
#include "veltro/ui/toolbar/v_tooltip_wnd.h"

namespace toolbar_test {
namespace {

// Moves, presses and drags the mouse over a ButtonBar, then checks the signals it emits, the state
// bits it keeps and the pixels at button centres. A ClickCase feeds one run of ButtonClick, which
// compares both signals in order; the later tests also call the container directly. Each test
// builds its own bar, so no checked or disabled state carries over. A spy has to exist before the
// input it records, and the pointer is moved onto a button before the press.
struct ClickCase {
    int button;
    std::vector<int> events;         // itemEvent events, in order
    std::vector<uint32_t> commands;  // ids of the posted commands
};

class ButtonClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ButtonClick, ReportsItsEvents) {
    const ClickCase c = GetParam();
    ButtonBar bar;
    QSignalSpy events(&bar, &CVToolbar::itemEvent);
    QSignalSpy commands(&bar, &CVToolbar::command);
    QTest::mouseMove(&bar, ButtonBar::Centre(c.button));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, ButtonBar::Centre(c.button));
    // Commands are posted, not delivered during the click, so the event loop has to run before
    // they are counted.
    QCoreApplication::processEvents();
    // A wrong count ends the test here, because the loop below would otherwise index past the
    // recorded signals.
    ASSERT_EQ(events.count(), static_cast<qsizetype>(c.events.size()));
    for (size_t i = 0; i < c.events.size(); ++i) {
        // itemEvent carries the button's index, while command carries its id: a click on kSpeed4
        // gives index 5 here and id 2 below.
        EXPECT_EQ(events[static_cast<qsizetype>(i)][0].toInt(), c.button);
        EXPECT_EQ(events[static_cast<qsizetype>(i)][1].toInt(), c.events[i]);
    }
    ASSERT_EQ(commands.count(), static_cast<qsizetype>(c.commands.size()));
    for (size_t i = 0; i < c.commands.size(); ++i)
        EXPECT_EQ(commands[static_cast<qsizetype>(i)][0].toUInt(), c.commands[i]);
}

// The press-reporting button sends two events but no command, so its id 101 is expected nowhere.
// The checked radio button stays silent on both signals.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonClick,
    ::testing::Values(ClickCase{kPush, {kEventClicked}, {100}},
                      ClickCase{kPressReporting, {kEventPressed, kEventReleased}, {}},
                      ClickCase{kToggle, {kEventClicked}, {102}},
                      ClickCase{kSpeed4, {kEventClicked}, {2}},
                      // Clicking a checked radio button sends no command.
                      ClickCase{kSpeed1, {}, {}}));

// Group 0 starts with kSpeed1 checked and group 1 with kOtherGroup, so each step must move one
// check mark and leave the other group's alone.
TEST(RadioGroup, CheckingFourTimesUnchecksOnceInTheSameGroupOnly) {
    ButtonBar bar;
    QTest::mouseMove(&bar, ButtonBar::Centre(kSpeed4));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, ButtonBar::Centre(kSpeed4));
    EXPECT_TRUE(bar.GetItemState(kSpeed4) & kStateChecked);
    EXPECT_FALSE(bar.GetItemState(kSpeed1) & kStateChecked);
    EXPECT_TRUE(bar.GetItemState(kOtherGroup) & kStateChecked);
    // Checking from code has to keep the group exclusive, just as a click does.
    bar.CheckItem(kSpeed8, true);
    EXPECT_FALSE(bar.GetItemState(kSpeed4) & kStateChecked);
    EXPECT_TRUE(bar.GetItemState(kSpeed8) & kStateChecked);
    EXPECT_TRUE(bar.GetItemState(kOtherGroup) & kStateChecked);
}

TEST(Toggle, FlipsCheckedAndDrawsIt) {
    ButtonBar bar;
    const QPoint at = ButtonBar::Centre(kToggle);
    QTest::mouseMove(&bar, at);
    EXPECT_EQ(bar.PixelOf(kToggle), kPictureColours[kPictureHover]);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, at);
    EXPECT_TRUE(bar.GetItemState(kToggle) & kStateChecked);
    // A checked toggle draws the pressed picture even with the pointer over it; the hover picture
    // returns once it is unchecked.
    EXPECT_EQ(bar.PixelOf(kToggle), kPictureColours[kPicturePressed]);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, at);
    EXPECT_FALSE(bar.GetItemState(kToggle) & kStateChecked);
    EXPECT_EQ(bar.PixelOf(kToggle), kPictureColours[kPictureHover]);
    // Away from it: normal again.
    QTest::mouseMove(&bar, QPoint(bar.width() + 5, 50));
    // Sent directly, the Leave event is handled before the pixel is read, whatever the platform
    // delivers for the move.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&bar, &leave);
    EXPECT_EQ(bar.PixelOf(kToggle), kPictureColours[kPictureNormal]);
}

TEST(Push, PressedLookWhileHeldAndNoneWhenDraggedOff) {
    ButtonBar bar;
    QSignalSpy events(&bar, &CVToolbar::itemEvent);
    QTest::mouseMove(&bar, ButtonBar::Centre(kPush));
    QTest::mousePress(&bar, Qt::LeftButton, {}, ButtonBar::Centre(kPush));
    EXPECT_EQ(bar.GetMouseState(), kMousePressed);
    EXPECT_EQ(bar.PixelOf(kPush), kPictureColours[kPicturePressed]);
    // Dragged off while held: normal look, and the release is no click.
    QTest::mouseMove(&bar, ButtonBar::Centre(kToggle));
    EXPECT_EQ(bar.GetMouseState(), kMouseNone);
    EXPECT_EQ(bar.PixelOf(kPush), kPictureColours[kPictureNormal]);
    // The press began on kPush, so the toggle under the pointer must not take this release as its
    // own click.
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, ButtonBar::Centre(kToggle));
    EXPECT_EQ(events.count(), 0);
    EXPECT_EQ(bar.TrackedItem(), -1);
}

TEST(ItemState, DisabledAndHiddenItems) {
    ButtonBar bar;
    QSignalSpy events(&bar, &CVToolbar::itemEvent);
    bar.EnableItem(kPush, false);
    EXPECT_EQ(bar.PixelOf(kPush), kPictureColours[kPictureDisabled]);
    QTest::mouseMove(&bar, ButtonBar::Centre(kPush));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, ButtonBar::Centre(kPush));
    EXPECT_EQ(events.count(), 0);
    EXPECT_EQ(bar.PixelOf(kPush), kPictureColours[kPictureDisabled]);

    // A hidden button draws nothing, so the palette's window colour shows at its centre.
    const QRgb background = bar.palette().color(QPalette::Window).rgb();
    bar.ShowItem(kToggle, false);
    EXPECT_EQ(bar.HitTest(ButtonBar::Centre(kToggle)), -1);
    EXPECT_EQ(bar.PixelOf(kToggle), background);
    bar.ShowItem(kToggle, true);
    EXPECT_EQ(bar.HitTest(ButtonBar::Centre(kToggle)), kToggle);
}

// Ids and indices overlap: 2 is the id of kSpeed4, at index 5, but also the index of kToggle,
// whose id is 102. An unknown id and the index one past the end, 8, both give -1.
TEST(ItemIds, IndexAndIdLookups) {
    ButtonBar bar;
    EXPECT_EQ(bar.IndexFromId(2), kSpeed4);
    EXPECT_EQ(bar.IndexFromId(999), -1);
    EXPECT_EQ(bar.IdFromIndex(kToggle), 102);
    EXPECT_EQ(bar.IdFromIndex(kButtonCount), -1);
    EXPECT_EQ(bar.GetItemCount(), kButtonCount);
}

// The test leaves right and bottom unset, and SetTables derives them from the picture: 7 + 31 = 38
// and 9 + 17 = 26.
TEST(Picture, EdgesOfMinusOneTakeTheNormalPicturesSize) {
    ButtonBar bar;
    ButtonRecord button;
    button.id = 1;
    button.left = 7;
    button.top = 9;
    button.pictures = SolidPictures(QSize(31, 17));
    bar.SetTables({button}, {}, bar.size());
    const ButtonRecord& placed = bar.Buttons().front();
    EXPECT_EQ(placed.right, 7 + 31);
    EXPECT_EQ(placed.bottom, 9 + 17);
}

TEST(Picture, MissingDisabledPictureFallsBackToNormal) {
    ButtonBar bar;
    // State 0 lacks kStateEnabled, so the button would draw the disabled picture, which is emptied
    // next.
    ButtonRecord button = MakeButton(5, 0, kStylePush, 0);
    button.pictures[kPictureDisabled] = QImage();
    bar.SetTables({button}, {}, bar.size());
    EXPECT_EQ(bar.PixelOf(0), kPictureColours[kPictureNormal]);
}

TEST(Tooltip, ShowsThePartAfterTheFirstLineFeed) {
    ButtonBar bar;
    bar.SetTipStrings(
        {{100, QStringLiteral("Play\nStart playing")}, {102, QStringLiteral("Flip")}});
    // Tips are looked up by id, not index. A text without a line feed is used whole, and id 0 has
    // no entry, so its tip is empty.
    EXPECT_EQ(bar.GetItemTip(kPush), QStringLiteral("Start playing"));
    EXPECT_EQ(bar.GetItemTip(kToggle), QStringLiteral("Flip"));
    EXPECT_EQ(bar.GetItemTip(kSpeed1), QString());

    bar.EnableTooltips(true);
    QTest::mouseMove(&bar, ButtonBar::Centre(kToggle));
    // Coming from the toggle, the pointer must bring up the tip of the button it ends on, not
    // "Flip".
    QTest::mouseMove(&bar, ButtonBar::Centre(kPush));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar.Tooltip() != nullptr && bar.Tooltip()->isVisible(); }, 5000));
    EXPECT_EQ(bar.Tooltip()->Text(), QStringLiteral("Start playing"));
    // A press hides it.
    QTest::mousePress(&bar, Qt::LeftButton, {}, ButtonBar::Centre(kPush));
    EXPECT_FALSE(bar.Tooltip()->isVisible());
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, ButtonBar::Centre(kPush));
}

TEST(AutoRepeat, HeldButtonRepeatsTheClick) {
    ButtonBar bar;
    ButtonRecord button = MakeButton(42, 0, kStylePush | kStyleAutoRepeat);
    bar.SetTables({button}, {}, bar.size());
    QSignalSpy events(&bar, &CVToolbar::itemEvent);
    QTest::mouseMove(&bar, ButtonBar::Centre(0));
    QTest::mousePress(&bar, Qt::LeftButton, {}, ButtonBar::Centre(0));
    // The button is still held here, so the second click can only come from the repeat, not from a
    // release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() >= 2; }, 10000));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, ButtonBar::Centre(0));
    for (const auto& event : events)
        EXPECT_EQ(event[1].toInt(), kEventClicked);
}

}  // namespace
}  // namespace toolbar_test
