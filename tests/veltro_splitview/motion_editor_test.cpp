// The motion-area editor of a one-pane view: made with pane 0 only in that
// mode, drawn on with QTest, and drawn again over every presented picture.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "platform/media/render/render_events.h"
#include "tests/support/qt_waits.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/ui/motion/motion_area_wnd.h"
#include "veltro/ui/splitview/split_view_wnd.h"

namespace veltro {
namespace {

using veltro_test::pump_until;

// Counts paints of a widget.
class PaintCounter final : public QObject {
public:
    // Returning false passes the paint on to the widget, so counting does not change what is
    // drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

class SinglePaneEditorTest : public ::testing::Test {
protected:
    // The last check is an EXPECT because gtest's ASSERT macros cannot be used in a constructor.
    // Nothing here stops a test when the editor is null, so each test that uses it asserts that
    // first.
    SinglePaneEditorTest() {
        veltro_test::app();
        control = std::make_unique<QWidget>();
        control->resize(641, 481);
        split = new CSplitViewWnd(control.get(), /*single_pane=*/true);
        split->setGeometry(0, 0, 641, 481);
        split->SetControl(nullptr);
        control->show();
        split->SetLayout(1, 1);
        pane = split->Pane(0);
        editor = pane->MotionArea();
        EXPECT_TRUE(test_support::WaitWindowExposed(control.get()));
    }
    // Tells the pane that a picture was presented over its whole area, given in global screen
    // coordinates. sendEvent returns only after the pane has handled the event.
    void Present() {
        platform::render::PresentedEvent presented(
            QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()));
        QCoreApplication::sendEvent(pane, &presented);
    }
    // Both points are in the editor's own coordinates. The move carries no modifier, so Ctrl is
    // given with the press and the release only.
    void CtrlDrag(QPoint from, QPoint to) {
        QTest::mousePress(editor, Qt::LeftButton, Qt::ControlModifier, from);
        QTest::mouseMove(editor, to);
        QTest::mouseRelease(editor, Qt::LeftButton, Qt::ControlModifier, to);
    }

    std::unique_ptr<QWidget> control;
    // The view, its pane and the editor belong to the control through Qt's parent chain and are
    // deleted with it; these are plain pointers into that tree.
    CSplitViewWnd* split = nullptr;
    CVideoPaneWnd* pane = nullptr;
    CMotionAreaWnd* editor = nullptr;
};

TEST_F(SinglePaneEditorTest, PaneZeroCarriesAnEditorOfFiveAreas) {
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parentWidget(), pane);
    EXPECT_EQ(editor->geometry(), QRect(0, 0, kPaneMotionAreaWidth, kPaneMotionAreaHeight));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->GetAreaLimit(), kPaneMotionAreaLimit);
    EXPECT_EQ(editor->GetAreaCount(), 0);
    // Every pane of the view has one (a swap never moves pane 0's away).
    EXPECT_NE(split->Pane(kMaxPanes - 1)->MotionArea(), nullptr);
}

TEST(SplitViewEditor, AViewOfManyPanesHasNoEditor) {
    veltro_test::app();
    QWidget control;
    auto* split = new CSplitViewWnd(&control);
    for (int i = 0; i < kMaxPanes; ++i)
        EXPECT_EQ(split->Pane(i)->MotionArea(), nullptr);
}

TEST_F(SinglePaneEditorTest, AnAreaDrawnInTheEditorShowsOverThePane) {
    ASSERT_NE(editor, nullptr);
    CtrlDrag(QPoint(20, 30), QPoint(120, 90));
    ASSERT_EQ(editor->GetAreaCount(), 1);
    MotionAreaRecord area;
    ASSERT_EQ(editor->GetArea(0, &area), 1);
    // The record holds edges, so the size is their difference: 120 - 20 = 100 wide and 90 - 30 =
    // 60 high.
    EXPECT_EQ(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top),
              QRect(20, 30, 100, 60));
    Present();
    const QImage shown = pane->grab().toImage();
    // The selected area's outline: the drawing colour inverted.
    const QColor selected = QColor::fromRgb(kMotionDefaultColor ^ 0xFFFFFF);
    // With the area from (20, 30) to (120, 90), the first point is on its left edge and the second
    // on its top edge. The third, at x = 10, is outside it and must still show the view's
    // background.
    EXPECT_EQ(QColor(shown.pixel(20, 60)), selected);
    EXPECT_EQ(QColor(shown.pixel(70, 30)), selected);
    EXPECT_EQ(QColor(shown.pixel(10, 60)), split->BackgroundColor());
}

TEST_F(SinglePaneEditorTest, EveryPresentedPictureRepaintsTheEditor) {
    ASSERT_NE(editor, nullptr);
    PaintCounter counter;
    editor->installEventFilter(&counter);
    QCoreApplication::processEvents();
    for (int presents = 1; presents <= 3; ++presents) {
        // The count is read again before each present, so an earlier paint cannot satisfy the
        // wait. The wait runs the event loop, as a repaint may be queued and not done at once.
        const int before = counter.paints;
        Present();
        EXPECT_TRUE(pump_until([&] { return counter.paints > before; }));
    }
    editor->removeEventFilter(&counter);
}

}  // namespace
}  // namespace veltro
