// The motion-area editor on the offscreen platform, driven with QTest input:
// Ctrl-drag, selection, the limit, Delete and Tab, the level menu, the
// change notice, what grab() shows, and the repaint on a present.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <memory>

#include "platform/media/render/render_events.h"
#include "platform/ui/messages.h"
#include "tests/support/qt_waits.h"
#include "veltro/ui/motion/motion_area_wnd.h"

namespace {

using veltro::CMotionAreaWnd;
using veltro::MotionAreaRecord;

// Drives the editor with synthetic mouse and key input and checks what it stores, announces and
// paints. The fixture shows a 400x300 editor wired to a NotifyWindow; Drag() and QTest clicks
// change it, and the tests read the result through Area(), the selection, the changed flag, the
// notice counters or pixels from grab(). The application has to exist before any widget, so the
// fixture calls App() first, and it is never deleted, so it outlives the fixtures.
QApplication& App() {
    static int argc = 1;
    static char name[] = "veltro_motion_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Counts the change notices the editor sends to its notify window.
class NotifyWindow : public QObject {
public:
    // Any platform message is swallowed here but only the area change is counted; ordinary Qt
    // events go on to QObject.
    bool event(QEvent* e) override {
        if (const auto* m = platform::ui::as_message(e)) {
            if (m->message() == platform::ui::Message::kMotionAreaChanged) {
                ++notices;
                last_wparam = m->wparam();
                // value() yields null if the message carries no QObject pointer, so the comparison
                // with the editor would then fail.
                last_editor = m->value().value<QObject*>();
            }
            return true;
        }
        return QObject::event(e);
    }
    int notices = 0;
    int64_t last_wparam = 0;
    QObject* last_editor = nullptr;
};

// Counts paints of a widget.
class PaintCounter : public QObject {
public:
    // Returning false lets the paint go on to the widget; true would swallow it.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

class MotionAreaTest : public ::testing::Test {
protected:
    // The editor is held by pointer so that it can be created here, after App(); a plain member
    // would be constructed before this body runs. ASSERT macros cannot be used in a constructor,
    // hence EXPECT.
    MotionAreaTest() {
        App();
        editor = std::make_unique<CMotionAreaWnd>();
        editor->resize(400, 300);
        editor->SetNotifyWindow(&notify);
        editor->show();
        EXPECT_TRUE(test_support::WaitWindowExposed(editor.get()));
    }

    // The stop halfway gives the editor a move during the drag before the final position.
    // mouseMove() takes no modifiers, so Ctrl is passed only with the press and the release.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::mousePress(editor.get(), Qt::LeftButton, modifiers, from);
        QTest::mouseMove(editor.get(), (from + to) / 2);
        QTest::mouseMove(editor.get(), to);
        QTest::mouseRelease(editor.get(), Qt::LeftButton, modifiers, to);
    }
    MotionAreaRecord Area(int index) {
        MotionAreaRecord r;
        EXPECT_EQ(editor->GetArea(index, &r), 1);
        return r;
    }

    // Declared before the editor and so destroyed after it, which keeps the editor's pointer to it
    // valid throughout.
    NotifyWindow notify;
    std::unique_ptr<CMotionAreaWnd> editor;
};

TEST_F(MotionAreaTest, CtrlDragDrawsAnAreaAndAnnouncesIt) {
    Drag({120, 90}, {20, 30});  // dragged up and left
    ASSERT_EQ(editor->GetAreaCount(), 1);
    const MotionAreaRecord r = Area(0);
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 120);
    EXPECT_EQ(r.bottom, 90);
    // A newly drawn area becomes the selected one at once.
    EXPECT_EQ(editor->SelectedIndex(), 0);
    EXPECT_TRUE(editor->IsChanged());
    EXPECT_EQ(notify.notices, 1);
    EXPECT_EQ(notify.last_wparam, veltro::kMotionAreaChangedCommand);
    EXPECT_EQ(notify.last_editor, editor.get());
}

TEST_F(MotionAreaTest, ADragWithoutCtrlDrawsNothing) {
    Drag({20, 20}, {120, 120}, Qt::NoModifier);
    EXPECT_EQ(editor->GetAreaCount(), 0);
    EXPECT_EQ(notify.notices, 0);
    EXPECT_FALSE(editor->IsChanged());
}

TEST_F(MotionAreaTest, WithFiveOfFiveASixthDropsTheFirst) {
    editor->SetAreaLimit(5);
    // The areas are 40 wide with gaps of 10, so none overlap: lefts run 10, 60, 110, 160, 210,
    // 260. The sixth pushes out the one at 10, and the rest move down an index.
    for (int i = 0; i < 6; ++i)
        Drag({10 + 50 * i, 10}, {50 + 50 * i, 60});
    ASSERT_EQ(editor->GetAreaCount(), 5);
    EXPECT_EQ(Area(0).left, 60);   // the second drawn
    EXPECT_EQ(Area(4).left, 260);  // the sixth
    EXPECT_EQ(editor->SelectedIndex(), 4);
    MotionAreaRecord r;
    EXPECT_EQ(editor->GetArea(5, &r), 0);
    EXPECT_EQ(editor->GetArea(-1, &r), 0);
    // One notice per drag: dropping the oldest area on the sixth adds none of its own.
    EXPECT_EQ(notify.notices, 6);
}

TEST_F(MotionAreaTest, SetAreaLimitClampsAndDropsEveryArea) {
    // The limit is kept within 1 to 10, so 20 becomes 10 and -3 becomes 1.
    struct Case {
        int asked, limit;
    } cases[] = {{20, 10}, {10, 10}, {5, 5}, {1, 1}, {0, 1}, {-3, 1}};
    for (const Case& c : cases) {
        // Starting each case from 10 keeps the previous case's limit out of it. The drag then
        // provides an area to lose, and it is lost even when the limit asked for is the one
        // already set.
        editor->SetAreaLimit(10);
        Drag({10, 10}, {50, 50});
        editor->SetAreaLimit(c.asked);
        EXPECT_EQ(editor->GetAreaLimit(), c.limit) << c.asked;
        EXPECT_EQ(editor->GetAreaCount(), 0) << c.asked;
        EXPECT_EQ(editor->SelectedIndex(), -1);
    }
}

TEST_F(MotionAreaTest, AClickSelectsTheTopmostAreaUnderIt) {
    editor->SetAreaLimit(3);
    Drag({10, 10}, {200, 200});
    Drag({100, 100}, {300, 250});
    // The areas overlap from 100 to 200 in both directions. At 150,150 the later one wins, 20,20
    // lies only in the first, and 390,290 lies in neither, which clears the selection.
    QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, {150, 150});
    EXPECT_EQ(editor->SelectedIndex(), 1);
    QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, {20, 20});
    EXPECT_EQ(editor->SelectedIndex(), 0);
    QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, {390, 290});
    EXPECT_EQ(editor->SelectedIndex(), -1);
}

struct DeleteKey {
    const char* name;
    Qt::Key key;
};

// MotionAreaTest is already a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MotionAreaDelete : public MotionAreaTest, public ::testing::WithParamInterface<DeleteKey> {};

TEST_P(MotionAreaDelete, RemovesOnlyASelectedArea) {
    editor->SetAreaLimit(3);
    Drag({10, 10}, {50, 50});
    Drag({60, 10}, {100, 50});
    Drag({110, 10}, {150, 50});
    // The last drag left its area selected. A click on empty ground clears that, so the first key
    // press has nothing to remove.
    QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, {300, 200});
    ASSERT_EQ(editor->SelectedIndex(), -1);
    // The three drags set the flag and raised the count, so both get a fresh starting point before
    // the key is tried.
    editor->ClearChanged();
    const int notices = notify.notices;
    QTest::keyClick(editor.get(), GetParam().key);
    EXPECT_EQ(editor->GetAreaCount(), 3);
    EXPECT_FALSE(editor->IsChanged());
    EXPECT_EQ(notify.notices, notices);

    // This point lies in the second area, which spans 60 to 100.
    QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, {70, 20});
    ASSERT_EQ(editor->SelectedIndex(), 1);
    QTest::keyClick(editor.get(), GetParam().key);
    ASSERT_EQ(editor->GetAreaCount(), 2);
    EXPECT_EQ(Area(1).left, 110);  // the later one moved up
    // Deletion leaves nothing selected instead of passing the selection to the area that took
    // index 1.
    EXPECT_EQ(editor->SelectedIndex(), -1);
    EXPECT_TRUE(editor->IsChanged());
    EXPECT_EQ(notify.notices, notices + 1);
    // Tab stays with the editor: the focus does not move on.
    EXPECT_TRUE(editor->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(Keys, MotionAreaDelete,
                         ::testing::Values(DeleteKey{"delete", Qt::Key_Delete},
                                           DeleteKey{"tab", Qt::Key_Tab}),
                         [](const auto& info) { return std::string(info.param.name); });

// The action of the open menu with `text`.
QAction* MenuAction(CMotionAreaWnd& editor, const QString& text) {
    // Gives null when no menu is open or no action carries the text.
    QMenu* menu = editor.OpenMenu();
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

TEST_F(MotionAreaTest, TheMenuSetsLevelsAndDeletes) {
    editor->SetAreaLimit(2);
    Drag({10, 10}, {100, 100});
    // The click has to return with the menu still open, as the test goes on to read its actions; a
    // menu run by a blocking exec() would hold the test here.
    QTest::mouseClick(editor.get(), Qt::RightButton, Qt::NoModifier, {50, 50});
    ASSERT_NE(editor->OpenMenu(), nullptr);
    QStringList texts;
    for (QAction* action : editor->OpenMenu()->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{"1", "2", "3", "4", "5", "delete"}));

    // One choice has two effects: it sets the level for areas drawn later and changes the area
    // that was clicked.
    MenuAction(*editor, "3")->trigger();
    EXPECT_EQ(editor->CurrentLevel(), 3);
    EXPECT_EQ(Area(0).level, 3);
    // New areas take the current level.
    Drag({150, 150}, {200, 200});
    EXPECT_EQ(Area(1).level, 3);

    const int notices = notify.notices;
    // 170,170 lies in the second area only, so that is the one to go.
    QTest::mouseClick(editor.get(), Qt::RightButton, Qt::NoModifier, {170, 170});
    MenuAction(*editor, "delete")->trigger();
    EXPECT_EQ(editor->GetAreaCount(), 1);
    EXPECT_EQ(notify.notices, notices + 1);
}

TEST_F(MotionAreaTest, GrabShowsOutlinesTheSelectionInverseAndFills) {
    editor->SetAreaLimit(2);
    Drag({20, 20}, {120, 100});
    Drag({200, 20}, {300, 100});
    QTest::mouseClick(editor.get(), Qt::LeftButton, Qt::NoModifier, {250, 60});
    ASSERT_EQ(editor->SelectedIndex(), 1);
    // RGB32 pixels read back with an alpha of 0xFF, which the colour constants include. Widget
    // coordinates serve directly as pixel positions, so the grab must have a device pixel ratio of
    // 1.
    QImage shown = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Cyan is red with each colour channel inverted: 0xFF0000 becomes 0x00FFFF.
    const QRgb red = 0xFFFF0000, cyan = 0xFF00FFFF;
    EXPECT_EQ(shown.pixel(20, 50), red);   // left edge of the first
    // The area spans 20 to 120 with the right side excluded, so its last column is 119.
    EXPECT_EQ(shown.pixel(119, 50), red);  // its right edge (right exclusive)
    EXPECT_NE(shown.pixel(120, 50), red);
    EXPECT_EQ(shown.pixel(200, 50), cyan);  // the selected one
    EXPECT_NE(shown.pixel(40, 30), red);    // outlines only
    // The level "0" is written in the middle.
    int red_inside = 0;
    // This 40x40 window is centred on 70,60, the middle of the first area, and stays clear of its
    // outline, so red found here comes from the text.
    for (int y = 40; y < 80; ++y)
        for (int x = 50; x < 90; ++x)
            red_inside += shown.pixel(x, y) == red;
    EXPECT_GT(red_inside, 0);

    // 40,30 is inside the first area but away from both outline and text, so it turns red only
    // through filling and loses the colour when areas are hidden.
    editor->SetFillMode(true);
    shown = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(40, 30), red);
    editor->SetAreasVisible(false);
    shown = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(shown.pixel(40, 30), red);
}

TEST_F(MotionAreaTest, APresentRepaintsAndMarksTheOverlay) {
    PaintCounter counter;
    editor->installEventFilter(&counter);
    // Paints still pending from showing the window are handled first, so they are not mistaken for
    // the one the present causes.
    QCoreApplication::processEvents();
    const int before = counter.paints;
    EXPECT_FALSE(editor->IsVideoOverlay());
    // postEvent() takes ownership of the event, which must therefore come from the heap.
    QCoreApplication::postEvent(editor.get(), new platform::render::PresentedEvent(editor->rect()));
    // The repaint may take several passes of the loop, so up to 50 are allowed, ending at the
    // first new paint.
    for (int i = 0; i < 50 && counter.paints == before; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(counter.paints, before);
    EXPECT_TRUE(editor->IsVideoOverlay());
    editor->removeEventFilter(&counter);
}

}  // namespace
