// The split view as a widget on the offscreen platform: layouts, the
// selection and its frame, drags by QTest input, the context menu and full
// screen.
#include <gtest/gtest.h>

#include <QMenu>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "tests/veltro_splitview/fake_pane_device.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/ui/splitview/split_view_wnd.h"

namespace veltro {
namespace {

using veltro_test::FakePaneDevice;
using veltro_test::pump_until;

class SplitViewTest : public ::testing::Test {
protected:
    // A view of 401 x 301 leaves 400 x 300 from (1, 1), so the four panes of the 2 x 2 layout are
    // 199 x 149 each with one-pixel gaps. Events are run before the messages are cleared, so that
    // notices queued by this setup do not enter a test's counts.
    SplitViewTest() {
        veltro_test::app();
        control = std::make_unique<QWidget>();
        control->resize(401, 301);
        split = new CSplitViewWnd(control.get());
        split->setGeometry(0, 0, 401, 301);
        split->SetControl(&messages);
        control->show();
        split->SetLayout(2, 2);
        QCoreApplication::processEvents();
        messages.Clear();
    }
    // Goes through every pane the view holds, not just those of the current layout, so a pane left
    // showing from a larger layout is counted too.
    int VisiblePanes() const {
        int n = 0;
        for (int i = 0; i < kMaxPanes; ++i)
            n += split->Pane(i)->isVisible();
        return n;
    }
    // Includes the panes outside the current layout, so that comparing two results also notices a
    // hidden pane that moved.
    std::vector<QRect> Geometries() const {
        std::vector<QRect> rects;
        for (int i = 0; i < kMaxPanes; ++i)
            rects.push_back(split->Pane(i)->geometry());
        return rects;
    }
    // The test and the pane share the returned device: a test can set its results or read its
    // calls while the pane is using it.
    std::shared_ptr<FakePaneDevice> BindPane(int index, uint32_t dev_id) {
        auto device = std::make_shared<FakePaneDevice>();
        split->Pane(index)->Bind(dev_id, 0, device);
        return device;
    }
    // In the pane's own coordinates, as QTest's mouse calls expect, not in those of the view.
    QPoint Centre(int index) const { return split->Pane(index)->rect().center(); }

    // Declared before the control so that it is destroyed after it: the view is given this
    // object's address and goes with the control.
    veltro_test::MessageCollector messages;
    std::unique_ptr<QWidget> control;
    CSplitViewWnd* split = nullptr;
};

TEST_F(SplitViewTest, TwelveByTwelveLaysOutNineByTwelve) {
    // 12 x 12 would need 144 panes. This request is cut to nine rows, which gives 9 * 12 = 108,
    // while 10 x 12 in the next test is refused outright.
    ASSERT_TRUE(split->SetLayout(12, 12));
    EXPECT_EQ(split->Rows(), 9);
    EXPECT_EQ(split->Columns(), 12);
    EXPECT_EQ(split->PaneCount(), 108);
    EXPECT_EQ(VisiblePanes(), 108);
    // The last pane ends one pixel inside the view's bottom-right corner.
    EXPECT_EQ(split->Pane(107)->geometry().bottomRight(), QPoint(399, 299));
}

TEST_F(SplitViewTest, TenByTwelveIsRefusedAndMovesNoPane) {
    ASSERT_TRUE(split->SetLayout(3, 3));
    const auto before = Geometries();
    const int shown = VisiblePanes();
    // 10 * 12 = 120 panes is more than the 108 a view can lay out.
    EXPECT_FALSE(split->SetLayout(10, 12));
    EXPECT_EQ(Geometries(), before);
    EXPECT_EQ(VisiblePanes(), shown);
    // A view left with its updates off would stop painting, so a refusal has to leave them on.
    EXPECT_TRUE(split->updatesEnabled());
    // The refused layout is not taken for the current one.
    EXPECT_EQ(split->PaneCount(), 9);
}

TEST_F(SplitViewTest, FourByZeroShowsSixteenPanesWithPaneFiveOverFourCells) {
    // Zero columns selects a special layout rather than a grid.
    ASSERT_TRUE(split->SetLayout(4, 0));
    EXPECT_EQ(split->PaneCount(), 16);
    // Qt reports a widget as visible even when a sibling covers it completely, so the three panes
    // under pane 5 count here.
    EXPECT_EQ(VisiblePanes(), 16);
    const QRect five = split->Pane(5)->geometry();
    EXPECT_EQ(five, QRect(split->Pane(5)->geometry().topLeft(),
                          split->Pane(10)->geometry().bottomRight()));
    // Pane 5 lies over panes 6, 9 and 10: a drop over pane 10's centre
    // finds pane 5 first.
    for (int hidden : {6, 9, 10})
        EXPECT_TRUE(five.contains(split->Pane(hidden)->geometry())) << hidden;
    // childAt returns the topmost child at a point, so this checks the stacking order and not just
    // the geometry.
    EXPECT_EQ(split->childAt(split->Pane(10)->geometry().center()), split->Pane(5));
}

TEST_F(SplitViewTest, ASelectionBeyondTheNewLayoutMovesToItsLastPane) {
    ASSERT_TRUE(split->SetLayout(3, 3));
    split->SelectPane(8);
    // Takes out the notice of selecting pane 8, so the one counted below can only come from the
    // change of layout.
    QCoreApplication::processEvents();
    messages.Clear();
    // Indices of a 2 x 2 layout end at 3, so the selected 8 becomes 3.
    ASSERT_TRUE(split->SetLayout(2, 2));
    EXPECT_EQ(split->SelectedIndex(), 3);
    ASSERT_TRUE(
        pump_until([&] { return messages.Count(veltro_test::ControlNotice::kPaneSelected) == 1; }));
    EXPECT_EQ(messages.Last(veltro_test::ControlNotice::kPaneSelected), 3);
    // Out of range: ignored.
    split->SelectPane(4);
    EXPECT_EQ(split->SelectedIndex(), 3);
}

TEST_F(SplitViewTest, TheSelectedPaneHasAFrameInTheHighlightColour) {
    split->SelectPane(3);
    const QImage shown = split->grab().toImage();
    // Frames are drawn in the one-pixel gaps around the panes. Pane 3 starts at (201, 151), so its
    // sample is (200, 150), a pixel that touches the corners of all four panes: the highlight must
    // win over the plain border there. Pane 0's sample is (0, 0), away from the selected pane.
    const QPoint outside3 = split->Pane(3)->geometry().topLeft() - QPoint(1, 1);
    const QPoint outside0 = split->Pane(0)->geometry().topLeft() - QPoint(1, 1);
    EXPECT_EQ(QColor(shown.pixel(outside3)), kDefaultHighlightColor);
    EXPECT_EQ(QColor(shown.pixel(outside0)), kDefaultBorderColor);
    // Inside a pane (away from the words of a free pane in its middle): the
    // background colour.
    EXPECT_EQ(QColor(shown.pixel(split->Pane(0)->geometry().topLeft() + QPoint(5, 5))),
              kDefaultBackgroundColor);
}

TEST_F(SplitViewTest, NewColoursReachTheFramesAlreadyDrawn) {
    split->SelectPane(3);
    QCoreApplication::processEvents();
    const QColor highlight(50, 108, 194);
    const QColor border(43, 45, 49);
    // The colours change after the selection was made and with no new layout, so the frames must
    // take the current colours when they paint.
    split->SetHighlightColor(highlight);
    split->SetBorderColor(border);
    const QImage shown = split->grab().toImage();
    const QPoint outside3 = split->Pane(3)->geometry().topLeft() - QPoint(1, 1);
    const QPoint outside0 = split->Pane(0)->geometry().topLeft() - QPoint(1, 1);
    EXPECT_EQ(QColor(shown.pixel(outside3)), highlight);
    EXPECT_EQ(QColor(shown.pixel(outside0)), border);
}

// A mouse move relative to the press point, and whether it should start a drag.
struct DragCase {
    QPoint move;
    bool starts;
};

// gtest finds this function by the type's namespace and uses it to print the parameter when a case
// fails.
void PrintTo(const DragCase& c, std::ostream* os) {
    *os << "move (" << c.move.x() << ", " << c.move.y() << ")" << (c.starts ? " starts" : "");
}

class SplitViewDragTest : public SplitViewTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(SplitViewDragTest, AMoveBeyondTheThresholdStartsADragAndTheDropSwaps) {
    // The panes are held by pointer because the drop exchanges their indices: afterwards Pane(0)
    // returns the other widget.
    CVideoPaneWnd* first = split->Pane(0);
    CVideoPaneWnd* second = split->Pane(1);
    const QPoint start = Centre(0);
    QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(first, start + GetParam().move);
    EXPECT_EQ(split->Dragging(), GetParam().starts);
    if (!GetParam().starts) {
        QTest::mouseRelease(first, Qt::LeftButton, Qt::NoModifier, start + GetParam().move);
        EXPECT_EQ(split->Pane(0), first);
        // A click that started no drag ends in the control.
        EXPECT_TRUE(pump_until(
            [&] { return messages.Count(veltro_test::ControlNotice::kLeftButtonUp) == 1; }));
        // A move below the threshold has no drop to check.
        return;
    }
    // The mouse stays with the pressed pane; the pane under it is the
    // drop target.
    const QPoint over_second = first->mapFrom(split, second->geometry().center());
    // The point is in the first pane's coordinates, although it lies outside that pane. The second
    // pane's centre is (300, 75) in the view, and the first pane starts at (1, 1), so the move
    // goes to (299, 74).
    QTest::mouseMove(first, over_second);
    EXPECT_EQ(split->DropTarget(), 1);
    EXPECT_TRUE(second->IsDropTarget());
    QTest::mouseRelease(first, Qt::LeftButton, Qt::NoModifier, over_second);
    EXPECT_FALSE(split->Dragging());
    // The widgets themselves change places, and each one's own index must agree with its new place
    // in the view.
    EXPECT_EQ(split->Pane(0), second);
    EXPECT_EQ(split->Pane(1), first);
    EXPECT_EQ(first->Index(), 1);
    EXPECT_EQ(second->Index(), 0);
    // The selection stays with the dragged pane.
    EXPECT_EQ(split->SelectedPane(), first);
    EXPECT_EQ(messages.Count(veltro_test::ControlNotice::kLeftButtonUp), 0);
}

// gtest allows only letters, digits and underscores in these names, so a leading minus of x
// becomes a word: (-5, 0) gives "by_minus5_0". For other values nothing is replaced, and (4, 0)
// gives "by_4_0". Only x is treated this way; y is 0 or more in the cases below.
std::string drag_case_name(const ::testing::TestParamInfo<DragCase>& info) {
    const QPoint m = info.param.move;
    return "by_" + std::to_string(m.x()).replace(0, m.x() < 0 ? 1 : 0, m.x() < 0 ? "minus" : "") +
           "_" + std::to_string(m.y());
}

// The limit lies between 4 and 5 pixels: 4 along either axis is still a click, 5 is a drag. The
// last case shows that the distance counts without its sign.
INSTANTIATE_TEST_SUITE_P(Thresholds, SplitViewDragTest,
                         ::testing::Values(DragCase{QPoint(4, 0), false},
                                           DragCase{QPoint(0, 4), false},
                                           DragCase{QPoint(5, 0), true},
                                           DragCase{QPoint(0, 5), true},
                                           DragCase{QPoint(-5, 0), true}),
                         drag_case_name);

TEST_F(SplitViewTest, ARightButtonCancelsADrag) {
    CVideoPaneWnd* first = split->Pane(0);
    QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, Centre(0));
    // Ten pixels is past the threshold, so there is a drag to cancel.
    QTest::mouseMove(first, Centre(0) + QPoint(0, 10));
    ASSERT_TRUE(split->Dragging());
    QTest::mousePress(first, Qt::RightButton, Qt::NoModifier, Centre(0));
    EXPECT_FALSE(split->Dragging());
    // -1 stands for no drop target.
    EXPECT_EQ(split->DropTarget(), -1);
}

TEST_F(SplitViewTest, NoDragWhenDraggingIsNotAllowed) {
    split->SetDragAllowed(false);
    QTest::mousePress(split->Pane(0), Qt::LeftButton, Qt::NoModifier, Centre(0));
    // Twenty pixels would start a drag if dragging were allowed, so only the setting can hold it
    // back.
    QTest::mouseMove(split->Pane(0), Centre(0) + QPoint(0, 20));
    EXPECT_FALSE(split->Dragging());
}

TEST_F(SplitViewTest, ARightClickOnAFreePaneShowsNoMenu) {
    QTest::mousePress(split->Pane(2), Qt::RightButton, Qt::NoModifier, Centre(2));
    EXPECT_EQ(split->Pane(2)->ContextMenu(), nullptr);
}

// Lists a menu's texts with the command numbers kept in the actions' data, in menu order. A
// separator would appear as an empty text with 0, so comparing whole lists also notices one.
std::vector<std::pair<QString, int>> entries(QMenu* menu) {
    std::vector<std::pair<QString, int>> list;
    for (QAction* action : menu->actions())
        list.emplace_back(action->text(), action->data().toInt());
    return list;
}

TEST_F(SplitViewTest, TheMenuOfABoundPaneFollowsItsStates) {
    // The lookup returns the key itself, so the lists below show which key each entry asks for.
    split->SetTextLookup(
        [](std::string_view key) { return QString::fromLatin1(key.data(), key.size()); });
    auto device = BindPane(1, 0x40000001u);
    CVideoPaneWnd* pane = split->Pane(1);
    QTest::mousePress(pane, Qt::RightButton, Qt::NoModifier, Centre(1));
    ASSERT_NE(pane->ContextMenu(), nullptr);
    const std::vector<std::pair<QString, int>> fresh{{"WIFI.STOP", 1999},
                                                     {"WIFI.STARTRECORD", 1997},
                                                     {"WIFI.SNAP", 1996},
                                                     {"WIFI.STARTSOUND", 98},
                                                     {"VeltCtrl.StartTalk", 99}};
    EXPECT_EQ(entries(pane->ContextMenu()), fresh);

    // Sound and talk are marked as on at once, before the device has been called, so the menu
    // opened below already offers their stops. Recording is set directly on the pane and makes no
    // call on the device.
    pane->OnCommand(kPaneCmdSoundOn);
    pane->OnCommand(kPaneCmdTalkOn);
    pane->SetRecordingState();
    pane->EnterFullScreen();
    QTest::mousePress(pane, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    // Each running function offers its stop in place of its start, as with 97 for 98 and 100 for
    // 99. The entry that stops the video is absent while the pane is in full screen.
    const std::vector<std::pair<QString, int>> busy{{"WIFI.STOPRECORD", 1998},
                                                    {"WIFI.SNAP", 1996},
                                                    {"WIFI.STOPSOUND", 97},
                                                    {"VeltCtrl.StoptTalk", 100}};
    EXPECT_EQ(entries(pane->ContextMenu()), busy);
    pane->LeaveFullScreen();
    // The two calls are the starts of sound and talk, which reach the device some time after
    // OnCommand returns.
    EXPECT_TRUE(pump_until([&] { return device->CallCount() == 2; }));
}

// A start of sound or talk that the device could not make (it refused, no
// microphone, a thread refused) is offered again; one that worked offers its
// stop.
TEST_F(SplitViewTest, AStartThatFailedIsOfferedAgainInTheMenu) {
    auto device = BindPane(1, 0x40000001u);
    CVideoPaneWnd* pane = split->Pane(1);
    // Any result other than 0 used here makes the start fail; the successful starts further down
    // return 0.
    device->audio_result = 2005;
    device->talk_result = 2024;
    pane->OnCommand(kPaneCmdSoundOn);
    pane->OnCommand(kPaneCmdTalkOn);
    // OnCommand sets both marks straight away, so this waits for the failures to come back and
    // clear them.
    ASSERT_TRUE(pump_until([&] { return !pane->SoundOn() && !pane->TalkOn(); }));
    QTest::mousePress(pane, Qt::RightButton, Qt::NoModifier, Centre(1));
    ASSERT_NE(pane->ContextMenu(), nullptr);
    const auto offered = entries(pane->ContextMenu());
    // No text lookup is set in this test, so the entries show the part of the key after the dot.
    EXPECT_NE(std::find(offered.begin(), offered.end(), std::pair<QString, int>{"STARTSOUND", 98}),
              offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), std::pair<QString, int>{"StartTalk", 99}),
              offered.end());
    pane->ContextMenu()->close();

    // The device keeps counting across both rounds: two failed starts and two that work make the
    // four calls awaited below.
    device->audio_result = 0;
    device->talk_result = 0;
    pane->OnCommand(kPaneCmdSoundOn);
    pane->OnCommand(kPaneCmdTalkOn);
    // A start that worked posts nothing back: once both ran, the marks stay.
    ASSERT_TRUE(pump_until([&] { return device->CallCount() == 4; }));
    EXPECT_TRUE(pane->SoundOn());
    EXPECT_TRUE(pane->TalkOn());
}

TEST_F(SplitViewTest, WithoutATextLookupTheMenuShowsTheTextAfterTheDot) {
    BindPane(0, 0x40000001u);
    QTest::mousePress(split->Pane(0), Qt::RightButton, Qt::NoModifier, Centre(0));
    ASSERT_NE(split->Pane(0)->ContextMenu(), nullptr);
    // The first entry's key is "WIFI.STOP", which leaves "STOP".
    EXPECT_EQ(split->Pane(0)->ContextMenu()->actions().at(0)->text(), "STOP");
}

TEST_F(SplitViewTest, ADoubleClickTakesABoundPaneToFullScreenAndBack) {
    CVideoPaneWnd* pane = split->Pane(3);
    const QRect before = pane->geometry();
    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, Centre(3));
    EXPECT_FALSE(pane->IsFullScreen());  // a free pane stays

    BindPane(3, 0x40000002u);
    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, Centre(3));
    ASSERT_TRUE(pane->IsFullScreen());
    EXPECT_TRUE(pane->isWindow());
    // The pane covers the whole screen exactly, so its window can have no frame around it.
    EXPECT_EQ(pane->geometry(), QGuiApplication::primaryScreen()->geometry());
    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(pane->IsFullScreen());
    EXPECT_EQ(pane->parentWidget(), split);
    EXPECT_EQ(pane->geometry(), before);
}

// Full screen has no frame: Escape ends it as a second double click does,
// and the pane takes its place in the layout as the view is now.
TEST_F(SplitViewTest, EscapeBringsAFullScreenPaneBackIntoTheLayoutAsItIsNow) {
    BindPane(3, 0x40000002u);
    CVideoPaneWnd* pane = split->Pane(3);
    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, Centre(3));
    ASSERT_TRUE(pane->IsFullScreen());
    QTest::keyClick(pane, Qt::Key_A);
    EXPECT_TRUE(pane->IsFullScreen()) << "other keys leave it as it is";
    // The window around the view grew meanwhile.
    control->resize(801, 601);
    // The view is in no Qt layout that would resize it with the control, so the test does that
    // itself. The pane is a separate window at this moment and its old place is out of date.
    split->setGeometry(0, 0, 801, 601);
    QTest::keyClick(pane, Qt::Key_Escape);
    EXPECT_FALSE(pane->IsFullScreen());
    EXPECT_FALSE(pane->isWindow());
    EXPECT_EQ(pane->parentWidget(), split);
    EXPECT_TRUE(pane->isVisible());
    // The expected cell is worked out from the present size. A view of 801 x 601 puts pane 3 at
    // (401, 301) with 399 x 299, where it was at (201, 151) with 199 x 149 before.
    const auto cells = split_layout_cells(2, 2, split->size());
    ASSERT_TRUE(cells);
    EXPECT_EQ(pane->geometry(), (*cells)[3]);
}

TEST_F(SplitViewTest, TheSplitViewGoesFullScreenAndBack) {
    split->FullScreen();
    EXPECT_TRUE(split->isWindow());
    // The view's last pixel is at width - 1 and the gap takes one more, so the last pane ends at
    // width - 2, and likewise for the height.
    EXPECT_EQ(split->geometry(), QGuiApplication::primaryScreen()->geometry());
    // The panes follow the new size.
    EXPECT_EQ(split->Pane(3)->geometry().bottomRight(),
              QPoint(split->width() - 2, split->height() - 2));
    split->LeaveFullScreen();
    EXPECT_EQ(split->parentWidget(), control.get());
    EXPECT_EQ(split->geometry(), QRect(0, 0, 401, 301));
}

TEST_F(SplitViewTest, AFullScreenSplitViewGoesWithItsControl) {
    split->FullScreen();
    // A QPointer becomes null when its object is destroyed. The fixture's plain pointer dangles
    // after the reset and must not be used again.
    QPointer<CSplitViewWnd> watched(split);
    control.reset();
    EXPECT_TRUE(watched.isNull());
}

// A pane showing a device takes the focus when it is clicked (its picture's
// binding does). When it, or the view around it, becomes a window of its
// own, the control's window must not go on pointing at it: the pane goes
// with the control before the control's other windows, and each of those
// reads its window's focus as it goes.
TEST_F(SplitViewTest, APaneThatLeavesForFullScreenTakesTheFocusWithIt) {
    // Each case gets a window of its own, destroyed at the end of its round, so the teardown with
    // a pane or view in full screen runs for both.
    const struct {
        const char* name;
        std::function<void(CSplitViewWnd&, CVideoPaneWnd&)> full_screen;
    } cases[] = {
        {"the view", [](CSplitViewWnd& view, CVideoPaneWnd&) { view.FullScreen(); }},
        {"the pane", [](CSplitViewWnd&, CVideoPaneWnd& pane) { pane.EnterFullScreen(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<QWidget>();
        auto* view = new CSplitViewWnd(window.get());
        view->SetControl(&messages);
        view->setGeometry(0, 0, 401, 301);
        view->SetLayout(2, 2);
        window->show();
        CVideoPaneWnd* pane = view->Pane(1);
        pane->Bind(0x40000002u, 0, std::make_shared<FakePaneDevice>());
        pane->setFocus(Qt::MouseFocusReason);
        // Without this precondition the check below could pass merely because the pane never had
        // the focus.
        ASSERT_EQ(window->focusWidget(), pane);
        c.full_screen(*view, *pane);
        // The window's focus is none, or a widget still inside it.
        const QWidget* focus = window->focusWidget();
        // isAncestorOf is true only within one window, so a pane that became a window, or sits in
        // a view that did, no longer counts as inside even if the parent link remains.
        EXPECT_TRUE(focus == nullptr || window->isAncestorOf(focus))
            << "the window's focus stayed on the pane that left it";
    }
}

TEST_F(SplitViewTest, SwapAndUnbindFindPanesByDevice) {
    BindPane(2, 0x40000007u);
    EXPECT_EQ(split->PaneShowing(0x40000007u), split->Pane(2));
    EXPECT_EQ(split->FirstFreePane(), split->Pane(0));
    // The device moves with its pane: the widget from place 2 goes to place 0 and keeps its
    // binding.
    split->SwapPanes(2, 0);
    EXPECT_EQ(split->PaneShowing(0x40000007u)->Index(), 0);
    // Unbinding returns the index of the pane that showed the device, 0 after the swap, or -1 when
    // no pane shows it.
    EXPECT_EQ(split->UnbindDevice(0x40000007u), 0);
    EXPECT_EQ(split->PaneShowing(0x40000007u), nullptr);
    EXPECT_EQ(split->UnbindDevice(0x40000007u), -1);
}

}  // namespace
}  // namespace veltro
