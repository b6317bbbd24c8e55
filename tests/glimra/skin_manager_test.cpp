// The manager through the library's exports: which widgets get painters,
// when, and what unloading and widget destruction leave behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <malloc.h>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "glimra/glimra.h"
#include "glimra/report_sink.h"
#include "glimra/skin_manager.h"
#include "glimra/skin_painter.h"
#include "glimra/skin_store.h"
#include "tests/glimra/qt_app.h"
#include "tests/support/files.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace {

using glimra::SkinManager;

// A small skin is written to a temporary file and driven through the exported functions, while
// SkinManager is asked which widgets got a painter. Widgets that exist at SkinLoad are skinned by
// the load itself, later ones when they are polished. Exclusions, the owner-draw flag and the
// loaded skin are shared by the whole process, so the fixture resets them after each test. Paths
// pass through QString because the exports take UTF-16.
std::u16string u16(const std::string& s) {
    const QString q = QString::fromStdString(s);
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()),
                          static_cast<size_t>(q.size()));
}

class SkinManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before a test makes its first widget.
        glimra_test::test_app();
        glimra::set_report_sink([this](const QString& t) { reports.push_back(t); });
        glimra_test::SkinSpec spec;
        // Key 7 fits push buttons (type 1) and key 8 fits dialogs (type 9); the binding test
        // relies on both matching and mismatching pairs.
        spec.extras = {{7, 1}, {8, 9}};
        // A dialog frame of ordinary proportions: borders 4, caption 24.
        spec.frame_values = {{0, 4},  {1, 24}, {2, 4}, {3, 4}, {4, 4},
                             {5, 10}, {6, 10}, {7, 4}, {8, 4}, {9, 0}};
        test_support::write_file(
            dir / "look.bsk",
            glimra_test::container(glimra_test::skin_stream(spec), 6, Z_DEFAULT_STRATEGY));
        path = u16((dir / "look.bsk").string());
    }
    void TearDown() override {
        // Unloading comes while the sink is still in place, so a message it might cause still has
        // a live fixture to go to.
        SkinUnLoad();
        BuildUnSkinCtrlType(0, nullptr);
        BuildUnSkinCtrlID(0, nullptr);
        SetSkinOwnerCrawCtrl(0);
        glimra::set_report_sink({});
    }

    // A dialog with a push button, a check box, a left and a centred label.
    std::unique_ptr<QDialog> dialog() {
        // Adding the widgets to the layout makes them children of the dialog. The fixture's raw
        // pointers are therefore valid only while the returned dialog lives, and a second call
        // overwrites them.
        auto d = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(d.get());
        button = new QPushButton("OK");
        check = new QCheckBox("Check");
        left_label = new QLabel("Left");
        centred_label = new QLabel("Centre");
        centred_label->setAlignment(Qt::AlignCenter);
        for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(check),
                           static_cast<QWidget*>(left_label), static_cast<QWidget*>(centred_label)})
            layout->addWidget(w);
        return d;
    }

    // -1 stands for no painter; the types tested here are positive.
    int32_t painter_type(const QWidget* w) const {
        const glimra::SkinPainter* p = SkinManager::instance().painterOf(w);
        return p != nullptr ? p->type() : -1;
    }

    test_support::TempDir dir;
    std::u16string path;
    std::vector<QString> reports;
    QPushButton* button = nullptr;
    QCheckBox* check = nullptr;
    QLabel* left_label = nullptr;
    QLabel* centred_label = nullptr;
};

TEST_F(SkinManagerTest, LoadSkinsExistingWidgetsAndTheHookTheNewOnes) {
    auto d = dialog();
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    EXPECT_EQ(painter_type(d.get()), 9);
    EXPECT_EQ(painter_type(button), 1);
    EXPECT_EQ(painter_type(check), 8);
    EXPECT_EQ(painter_type(left_label), 6);
    EXPECT_EQ(painter_type(centred_label), -1);  // bit 0 of its style: owner-drawn

    // Construction alone attaches nothing. The painter comes with the polish event, which Qt
    // normally sends before a widget is first shown and which ensurePolished forces here.
    QLineEdit later;
    EXPECT_EQ(painter_type(&later), -1);
    later.ensurePolished();
    EXPECT_EQ(painter_type(&later), 2);
}

TEST_F(SkinManagerTest, PathEndingsDecideWhatHappens) {
    auto d = dialog();
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    const size_t attached = SkinManager::instance().attachedCount();
    // These three calls fail but leave the current skin and its painters alone: a file that isn't
    // there, a path shorter than an ending, and null.
    EXPECT_EQ(SkinLoad(u"x.Bsk"), 0);
    EXPECT_EQ(SkinLoad(u"k"), 0);
    EXPECT_EQ(SkinLoad(nullptr), 0);
    EXPECT_TRUE(SkinManager::instance().skinLoaded());
    EXPECT_EQ(SkinManager::instance().attachedCount(), attached);

    // Another ending also returns 0 but takes the skin off, so the return value can't tell the two
    // outcomes apart.
    EXPECT_EQ(SkinLoad(u"x.ini"), 0);
    EXPECT_FALSE(SkinManager::instance().skinLoaded());
    EXPECT_EQ(SkinManager::instance().attachedCount(), 0u);
    EXPECT_EQ(painter_type(button), -1);
}

TEST_F(SkinManagerTest, UnloadDetachesAndNewWidgetsKeepTheirLook) {
    auto d = dialog();
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    EXPECT_EQ(SkinUnLoad(), 1);
    EXPECT_EQ(SkinManager::instance().attachedCount(), 0u);
    // The dialog, the button, the check box and the left label had painters, hence at least four.
    // They are detached at once, but their clean-up waits; the thousand-dialog test sees this
    // count at 0 after events have run.
    EXPECT_GE(SkinManager::instance().deferredCount(), 4u);
    QLineEdit later;
    later.ensurePolished();
    EXPECT_EQ(painter_type(&later), -1);
    // The store keeps the last skin.
    EXPECT_NE(glimra::SkinStore::instance().findElement(7, 1), nullptr);
}

TEST_F(SkinManagerTest, ExclusionsAndTheOwnerDrawFlagActAtAttach) {
    const int32_t edit_type = 2;
    BuildUnSkinCtrlType(1, &edit_type);
    const int32_t excluded_id = 1001;
    BuildUnSkinCtrlID(1, &excluded_id);
    EXPECT_EQ(SetSkinOwnerCrawCtrl(1), 1);
    EXPECT_EQ(GetIsSkinOwnerDrawCtrl(), 1);
    auto d = dialog();
    button->setProperty("controlId", 1001);
    // Declared after the dialog, the edit is destroyed first and leaves its parent; in the other
    // order the dialog would delete an object on the stack.
    QLineEdit edit(d.get());
    QPushButton reserved(d.get());
    // This id is refused although it is in no exclusion list.
    reserved.setProperty("controlId", 65230);
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    EXPECT_EQ(painter_type(&edit), -1);
    EXPECT_EQ(painter_type(button), -1);
    EXPECT_EQ(painter_type(&reserved), -1);
    // The same label has no painter in the first test; with the owner-draw flag set it is skinned
    // as a static.
    EXPECT_EQ(painter_type(centred_label), 6);

    // A count of 0 empties the list even when the pointer isn't null, so the next line edit is
    // skinned.
    BuildUnSkinCtrlType(0, &edit_type);
    QLineEdit again(d.get());
    again.ensurePolished();
    EXPECT_EQ(painter_type(&again), 2);
}

TEST_F(SkinManagerTest, BindingsByIdAndByWidget) {
    // Bindings by id can be made before a skin is loaded and are looked up when the widget is
    // attached.
    BindRes2CtrlbyID(9, 1234);
    BindRes2CtrlbyID(7, 1234);  // replaces the pair for 1234
    auto d = dialog();
    button->setProperty("controlId", 1234);
    check->setProperty("controlId", 1234);  // bound, but the skin has no key 7 of type 8
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    const glimra::SkinPainter* p = SkinManager::instance().painterOf(button);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->bound());
    EXPECT_EQ(p->boundKey(), 7);
    EXPECT_EQ(p->element(), glimra::SkinStore::instance().findElement(7, 1));
    // The check box still gets a painter, just one without a binding.
    EXPECT_FALSE(SkinManager::instance().painterOf(check)->bound());

    // Binding by widget acts at once on a dialog that is already skinned. The button is refused
    // because key 8 exists only for type 9.
    EXPECT_EQ(BindRes2CtrlbyHWND(8, d.get()), 1);
    EXPECT_EQ(SkinManager::instance().painterOf(d.get())->boundKey(), 8);
    EXPECT_EQ(BindRes2CtrlbyHWND(8, button), 0);
    EXPECT_EQ(BindRes2CtrlbyHWND(8, nullptr), 0);
}

TEST_F(SkinManagerTest, ADestroyedWidgetTakesItsPainterAlong) {
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    // Other widgets in the process may already have painters, so the test compares with this count
    // and not with 0.
    const size_t before = SkinManager::instance().attachedCount();
    {
        auto d = dialog();
        // The dialog is never shown, so it and its children must be polished by hand to get
        // painters.
        d->ensurePolished();
        for (QWidget* w : d->findChildren<QWidget*>())
            w->ensurePolished();
        // Four and not five, because the centred label counts as owner-drawn.
        EXPECT_EQ(SkinManager::instance().attachedCount(), before + 4);
    }
    EXPECT_EQ(SkinManager::instance().attachedCount(), before);
}

// Heap bytes in use. Under AddressSanitizer freed blocks sit in its
// quarantine and swell the resident size, so its own count is taken there.
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
size_t live_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped separately and are missing from uordblks, so hblkhd is added.
    return info.uordblks + info.hblkhd;
#endif
}

TEST_F(SkinManagerTest, AThousandDialogsLeaveMemoryFlat) {
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    const size_t records = SkinManager::instance().attachedCount();
    auto open_and_close = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto d = dialog();
            d->show();
            QCoreApplication::processEvents();
            d->close();
        }
        // The last dialog is destroyed after the loop's final event run, so what it put off needs
        // one more.
        QCoreApplication::processEvents();
    };
    open_and_close(100);  // caches of fonts and styles settle
    const size_t before = live_heap_bytes();
    open_and_close(1000);
    // One leaked 64-byte object for each of 4000 widgets would be 256000 bytes, about four times
    // the 65536 allowed.
    const size_t after = live_heap_bytes();
    EXPECT_EQ(SkinManager::instance().attachedCount(), records);
    EXPECT_EQ(SkinManager::instance().deferredCount(), 0u);
    // A painter and record kept per widget would be 4000 objects of well
    // over 64 bytes each.
    EXPECT_LT(after, before + 64 * 1024) << "grew by " << (after - before);
}

}  // namespace
