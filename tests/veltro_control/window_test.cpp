// The control's window: keys, clicks, painting and the messages other
// threads post to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <thread>

#include "control_fixture.h"
#include "platform/ui/messages.h"
#include "tests/support/qt_waits.h"
#include "tests/support/wait.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/veltro.h"

namespace {

using platform::automation::Args;
using platform::automation::EventInfo;
using platform::automation::Variant;

// A host window that counts the key presses it gets.
class Host : public QWidget {
public:
    int key_presses = 0;

protected:
    // Counts before the base class handles the key, so a count of zero means that the key never
    // arrived, not merely that it had no effect.
    void keyPressEvent(QKeyEvent* event) override {
        ++key_presses;
        QWidget::keyPressEvent(event);
    }
};

// A widget inside the control (a pane) that counts its key presses.
class Pane : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int key_presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++key_presses;
        QLineEdit::keyPressEvent(event);
    }
};

// Puts the control and a line edit side by side in one host window. pane_ lies inside the control
// and after_ outside it, so the tests can compare how the same key behaves on both sides of the
// border.
class ControlWindow : public veltro_control_test::ControlFolders {
protected:
    void SetUp() override {
        ControlFolders::SetUp();
        auto* layout = new QVBoxLayout(&host_);
        control_ = std::make_unique<veltro::control::CVeltroCtrl>();
        layout->addWidget(control_.get());
        pane_ = new Pane(control_.get());
        // Covers only x 10 to 110 and y 10 to 40 of the control, which leaves the bottom right
        // corner free for the click and paint tests.
        pane_->setGeometry(10, 10, 100, 30);
        after_ = new QLineEdit(&host_);
        layout->addWidget(after_);
        host_.resize(400, 300);
        host_.show();
        // The window has to be on screen before it is activated, and active before pane_ can
        // really hold the keyboard focus.
        ASSERT_TRUE(test_support::WaitWindowExposed(&host_));
        host_.activateWindow();
        pane_->setFocus();
    }
    // Deletes the control, and pane_ with it as its child, while host_ still exists. Qt then takes
    // the control off the host's list of children, so host_ does not delete it a second time.
    void TearDown() override { control_.reset(); }

    Host host_;
    std::unique_ptr<veltro::control::CVeltroCtrl> control_;
    Pane* pane_ = nullptr;
    QLineEdit* after_ = nullptr;
};

TEST_F(ControlWindow, KeysOtherThanTabReachNeitherThePanesNorTheHost) {
    const Qt::Key keys[] = {Qt::Key_A,    Qt::Key_Return, Qt::Key_Escape, Qt::Key_Delete,
                            Qt::Key_Left, Qt::Key_F1,     Qt::Key_Space};
    for (Qt::Key key : keys)
        QTest::keyClick(pane_, key);
    // Also sent to the control itself, since the keys before it all went to a child.
    QTest::keyClick(control_.get(), Qt::Key_B);
    EXPECT_EQ(pane_->key_presses, 0);
    EXPECT_TRUE(pane_->text().isEmpty());
    EXPECT_EQ(host_.key_presses, 0);
}

TEST_F(ControlWindow, AHostShortcutIsNotTriggeredFromInsideTheControl) {
    int triggered = 0;
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &host_);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++triggered; });
    QTest::keyClick(pane_, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(triggered, 0);
    after_->setFocus();
    QTest::keyClick(after_, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(triggered, 1);  // the shortcut itself works outside the control
}

TEST_F(ControlWindow, TabStillMovesTheFocus) {
    // Without this check the test would pass even if the focus had never been in pane_.
    ASSERT_TRUE(pane_->hasFocus());
    QTest::keyClick(pane_, Qt::Key_Tab);
    EXPECT_FALSE(pane_->hasFocus());
}

TEST_F(ControlWindow, KeysOutsideTheControlAreLeftAlone) {
    after_->setFocus();
    QTest::keyClick(after_, Qt::Key_A);
    EXPECT_EQ(after_->text(), "a");
}

TEST_F(ControlWindow, ALeftButtonReleasedOverTheControlFiresOnclick) {
    int clicks = 0;
    control_->connection_point()->advise([&](const EventInfo& event, Args) {
        if (event.dispid == veltro::event::kOnClick) ++clicks;
    });
    // Five pixels in from the bottom right corner, clear of pane_, so that the control itself gets
    // the clicks.
    const QPoint free_spot(control_->width() - 5, control_->height() - 5);
    QTest::mouseClick(control_.get(), Qt::LeftButton, {}, free_spot);
    // The right button must add nothing: two clicks are sent and one event is expected.
    QTest::mouseClick(control_.get(), Qt::RightButton, {}, free_spot);
    EXPECT_EQ(clicks, 1);
}

// Counts the control's `onclick` events and keeps the arguments of the last.
struct ClickSink {
    int clicks = 0;
    // Starts at 0, which is also the value expected later, so it tells something only once clicks
    // is no longer zero.
    size_t last_argument_count = 0;

    // The handler keeps a pointer to this sink, so the sink must not be moved while events can
    // still arrive.
    void AdviseOn(veltro::control::CVeltroCtrl& control) {
        control.connection_point()->advise([this](const EventInfo& event, Args args) {
            if (event.dispid != veltro::event::kOnClick) return;
            ++clicks;
            last_argument_count = args.size();
        });
    }
};

// The pane hands its click on by a posted event: everything queued is
// handled before the count is read.
void HandlePostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A left click in a pane of the split view that starts no drag is a click on
// the control; panes of both rows and columns of the default layout.
class PaneClick : public ControlWindow, public ::testing::WithParamInterface<int> {};

TEST_P(PaneClick, ALeftClickInAPaneFiresOnclickOnceWithoutArguments) {
    ClickSink sink;
    sink.AdviseOn(*control_);
    platform::automation::call(*control_, veltro::method::kInitFor, int32_t{0});
    veltro::CSplitViewWnd* view = control_->split_view();
    ASSERT_NE(view, nullptr);
    const int index = GetParam();
    // Makes sure that the default layout has a pane with this index before it is used.
    ASSERT_LT(index, view->PaneCount());
    QWidget* pane = view->Pane(index);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->isVisible());

    QTest::mouseClick(pane, Qt::LeftButton, {}, pane->rect().center());
    ASSERT_TRUE(test_support::wait_until([&] {
        HandlePostedEvents();
        return sink.clicks != 0;
    }));
    // The wait above ends at the first click. One more round lets a duplicate arrive, which would
    // make the count 2.
    HandlePostedEvents();
    EXPECT_EQ(sink.clicks, 1);
    EXPECT_EQ(sink.last_argument_count, 0u);
    EXPECT_EQ(view->SelectedIndex(), index);
}

INSTANTIATE_TEST_SUITE_P(Panes, PaneClick, ::testing::Values(0, 1, 3));

TEST_F(ControlWindow, APaneDraggedOntoAnotherFiresNoOnclick) {
    ClickSink sink;
    sink.AdviseOn(*control_);
    platform::automation::call(*control_, veltro::method::kInitFor, int32_t{0});
    veltro::CSplitViewWnd* view = control_->split_view();
    ASSERT_NE(view, nullptr);
    QWidget* first = view->Pane(0);
    QWidget* second = view->Pane(1);
    const QPoint start = first->rect().center();
    // The mouse events below go to the first pane and are given in its own coordinates, so the
    // centre of the second is converted from the view's. The point lies outside the first pane's
    // rectangle, as it does in a real drag.
    const QPoint over_second = first->mapFrom(view, second->geometry().center());

    QTest::mousePress(first, Qt::LeftButton, {}, start);
    QTest::mouseMove(first, over_second);
    QTest::mouseRelease(first, Qt::LeftButton, {}, over_second);
    // Handles whatever the release has posted, so that a click wrongly reported would be counted
    // before zero is expected.
    HandlePostedEvents();
    ASSERT_EQ(view->Pane(1), first);  // the drag took place
    EXPECT_EQ(sink.clicks, 0);
}

TEST_F(ControlWindow, KeysPressedInAPaneOfTheSplitViewAreSwallowed) {
    platform::automation::call(*control_, veltro::method::kInitFor, int32_t{0});
    QWidget* pane = control_->split_view()->Pane(0);
    ASSERT_NE(pane, nullptr);
    QTest::keyClick(pane, Qt::Key_Delete);
    QTest::keyClick(pane, Qt::Key_A);
    // Only the host's count is checked, because a real pane, unlike the test's Pane class, keeps
    // none.
    EXPECT_EQ(host_.key_presses, 0);
}

TEST_F(ControlWindow, TheControlPaintsItselfWhite) {
    const QImage image = control_->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Sampled two pixels in from the corner, away from pane_. The position comes from the image's
    // own size, so it holds at any display scale.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), QColor(Qt::white));
}

TEST_F(ControlWindow, MembersCalledFromAWorkerTouchTheWindowOnTheGuiThread) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        platform::automation::put(*control_, veltro::property::kBackgroundColor,
                                  uint32_t{0x00123456});
        done = true;
    });
    // The put may need the GUI thread to finish, so events are processed until the worker reports
    // back; joining it at once could block both threads.
    ASSERT_TRUE(test_support::wait_until([&] {
        QCoreApplication::processEvents();
        return done.load();
    }));
    worker.join();
    EXPECT_EQ(control_->Colour(veltro::control::ColourProperty::kBackground), 0x00123456u);
}

}  // namespace
