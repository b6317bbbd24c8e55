// List boxes draw their own items from the list element (selection picture or
// colour, the current item's outline, the icon); edits show the skin's text
// colour and, when disabled, the disabled colour instead of their picture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/report_sink.h"
#include "tests/glimra/qt_app.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace list_edit_painters_test {

// Colours as the skin stores them (0x00BBGGRR).
constexpr uint32_t kText = 0x00102030, kSelectedText = 0x00FFFFFE, kHot = 0x000000F0,
                   kDisabled = 0x00A0A0A1, kKey = 0x00FF00FF, kBack = 0x00E0F0F8;
// Written in the same 0x00BBGGRR order as the skin colours, since solid() also converts through
// rgb().
constexpr uint32_t kFocusedPicture = 0x00308050, kUnfocusedPicture = 0x00806030,
                   kIconPicture = 0x000080C0, kSelectionFill = 0x00405060,
                   kEditPicture = 0x00C0E0C0;
// Picture slots of the list element in file order: G0 states 0-4, S0, S1, S2, S3.
constexpr int kS1 = 6, kS2 = 7, kS3 = 8;

// Swaps red and blue and sets alpha to 255, so results compare equal to opaque grabbed pixels:
// kText 0x00102030 becomes 0xFF302010.
QRgb rgb(uint32_t ref) {
    return qRgb(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// One colour throughout means that a sampled pixel has the same value however the picture is
// stretched or tiled.
glimra_test::Bytes solid(uint32_t ref) {
    glimra_test::BmpSpec s;
    s.width = 12;
    s.height = 12;
    // The mask drops the alpha that qRgb adds, leaving 0x00RRGGBB.
    s.solid = rgb(ref) & 0xFFFFFF;
    return glimra_test::bmp_file(s);
}

// True if one pixel matches exactly; points outside the image are skipped, so an area may overhang
// it. Text is checked this way because glyph positions depend on the font. QRect's bottom() and
// right() are inclusive, hence the <= in both loops.
bool holds(const QImage& image, QRect area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && image.pixel(x, y) == colour) return true;
    return false;
}

// Tests build their widgets as children of window, then call load(), so the skin is applied to
// widgets that already exist; shown() or a direct grab then gives the pixels to check.
class ListEditPaintersTest : public ::testing::Test {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
    }
    void TearDown() override {
        // The widgets go first, so none is left alive when the skin is unloaded.
        window.reset();
        SkinUnLoad();
        glimra::set_report_sink({});
    }
    // Writes a skin to the temporary directory and loads it. Without selection pictures the list
    // (5) and the tree (15) have only their fill values to show a selection with; the icon and
    // edit pictures are present either way.
    void load(bool with_selection_pictures) {
        glimra_test::SkinSpec spec;
        if (with_selection_pictures) {
            spec.pictures[{5, kS1}] = solid(kFocusedPicture);
            spec.pictures[{5, kS2}] = solid(kUnfocusedPicture);
            spec.pictures[{15, kS1}] = solid(kFocusedPicture);
            spec.pictures[{15, kS2}] = solid(kUnfocusedPicture);
        }
        spec.pictures[{5, kS3}] = solid(kIconPicture);
        spec.pictures[{2, 5}] = solid(kEditPicture);
        spec.values[{5, 0}] = static_cast<int32_t>(kSelectionFill);
        // The tree takes its fill from value 1, whereas the list takes it from value 0.
        spec.values[{15, 1}] = static_cast<int32_t>(kSelectionFill);
        spec.tail_colours =
            std::array<uint32_t, 6>{kText, kSelectedText, kHot, kDisabled, kKey, kBack};
        test_support::write_file(
            dir / "list.bsk",
            glimra_test::container(glimra_test::skin_stream(spec), 6, Z_DEFAULT_STRATEGY));
        const QString p = QString::fromStdString((dir / "list.bsk").string());
        // SkinLoad gets UTF-16 text, so the QString's code units are copied into a string that
        // outlives the call.
        const std::u16string path(reinterpret_cast<const char16_t*>(p.utf16()),
                                  static_cast<size_t>(p.size()));
        // ASSERT_ macros return from the function they stand in, which must therefore return void;
        // a failure here ends load() and not the calling test.
        ASSERT_EQ(SkinLoad(path.c_str()), 1);
    }
    // The window owns the returned list. The fixed 20-pixel font makes strokes thick enough to
    // contain pixels of the pure text colour, which holds() looks for, and rows tall enough for an
    // icon.
    QListWidget* list_of_three() {
        auto* list = new QListWidget(window.get());
        list->setGeometry(0, 0, 200, 150);
        QFont f = list->font();
        f.setPixelSize(20);
        list->setFont(f);
        list->addItems({"one", "two", "three"});
        return list;
    }
    QImage shown(QWidget* w) {
        window->show();
        EXPECT_TRUE(test_support::WaitWindowExposed(window.get()));
        return w->grab().toImage();
    }

    test_support::TempDir dir;
    std::unique_ptr<QWidget> window;
};

TEST_F(ListEditPaintersTest, ListBoxItemsShowSelectionBackgroundAndIcon) {
    auto* list = list_of_three();
    // Without a focus policy the list can't receive the focus when the window is shown, which
    // would switch it to the other selection picture.
    list->setFocusPolicy(Qt::NoFocus);
    list->setCurrentRow(1);
    load(true);
    const QImage image = shown(list->viewport());
    // Samples 3 pixels from the right edge at mid-height lie clear of the short labels, so they
    // show background only.
    const QRect selected = list->visualItemRect(list->item(1));
    const QRect plain = list->visualItemRect(list->item(0));
    // The icon side is the height less 10, so 12 leaves at least 2 pixels to sample.
    ASSERT_GE(plain.height(), 12);
    // The list does not have the focus: the unfocused selection picture S2.
    EXPECT_EQ(image.pixel(selected.right() - 3, selected.center().y()), rgb(kUnfocusedPicture));
    EXPECT_EQ(image.pixel(plain.right() - 3, plain.center().y()), rgb(kBack));
    // The icon square: 5 pixels in, as tall as the item less 10.
    const int h = plain.height() - 10;
    // The centre of the icon square: an item 24 high gives h = 14, an icon over 5 to 18, and a
    // sample at 12.
    EXPECT_EQ(image.pixel(plain.left() + 5 + h / 2, plain.top() + 5 + h / 2), rgb(kIconPicture));
    EXPECT_NE(image.pixel(plain.left() + 2, plain.center().y()), rgb(kIconPicture));
    // The search for text starts at h + 10, past the icon and a 5-pixel gap on either side of it.
    EXPECT_TRUE(holds(image, plain.adjusted(h + 10, 0, 0, 0), rgb(kText)));
    EXPECT_TRUE(holds(image, selected.adjusted(h + 10, 0, 0, 0), rgb(kSelectedText)));
}

TEST_F(ListEditPaintersTest, FocusedListShowsFocusedPictureAndOutlinesTheCurrentItem) {
    auto* list = list_of_three();
    list->item(1)->setSelected(true);
    // NoUpdate moves the current item to row 2 and leaves the selection on row 1, so the outline
    // and the selection picture can be told apart.
    list->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    load(true);
    window->show();
    window->activateWindow();
    // hasFocus() is true only inside the active window, so activation has to be complete before
    // the focus is set and checked.
    ASSERT_TRUE(test_support::WaitWindowActive(window.get()));
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    const QImage image = list->viewport()->grab().toImage();
    const QRect selected = list->visualItemRect(list->item(1));
    const QRect current = list->visualItemRect(list->item(2));
    EXPECT_EQ(image.pixel(selected.right() - 3, selected.center().y()), rgb(kFocusedPicture));
    // The outline is looked for in the item's top two rows; the selected item, which isn't
    // current, must have none there.
    EXPECT_TRUE(holds(image, QRect(current.left(), current.top(), current.width(), 2), rgb(kHot)));
    EXPECT_FALSE(
        holds(image, QRect(selected.left(), selected.top(), selected.width(), 2), rgb(kHot)));
}

TEST_F(ListEditPaintersTest, WithoutSelectionPicturesTheSelectionIsFilledWithV0) {
    auto* list = list_of_three();
    list->setFocusPolicy(Qt::NoFocus);
    list->setCurrentRow(0);
    load(false);
    const QImage image = shown(list->viewport());
    const QRect selected = list->visualItemRect(list->item(0));
    EXPECT_EQ(image.pixel(selected.right() - 3, selected.center().y()), rgb(kSelectionFill));
}

TEST_F(ListEditPaintersTest, NarrowItemsGetNoIcon) {
    auto* list = list_of_three();
    list->clear();
    // Short labels keep the text from making the items wider than the narrow viewport.
    list->addItems({"a", "b"});
    list->setGeometry(0, 0, 44, 150);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    load(true);
    const QImage image = shown(list->viewport());
    const QRect plain = list->visualItemRect(list->item(0));
    // Checks the precondition: the 44-pixel list must really yield an item below the width of 51,
    // or the missing icon would prove nothing.
    ASSERT_LT(plain.width(), 51);
    EXPECT_FALSE(holds(image, plain, rgb(kIconPicture)));
}

TEST_F(ListEditPaintersTest, EditsShowTheSkinsTextColourAndTheDisabledBackground) {
    auto* enabled = new QLineEdit("MMMM", window.get());
    // Left empty, so that its centre pixel shows background and not text.
    auto* disabled = new QLineEdit(window.get());
    QFont f = enabled->font();
    f.setPixelSize(20);
    enabled->setFont(f);
    enabled->setGeometry(0, 0, 150, 34);
    disabled->setGeometry(0, 50, 150, 34);
    disabled->setEnabled(false);
    load(true);
    window->show();
    ASSERT_TRUE(test_support::WaitWindowExposed(window.get()));
    const QImage on = enabled->grab().toImage();
    const QImage off = disabled->grab().toImage();
    EXPECT_TRUE(holds(on, on.rect(), rgb(kText)));
    // Four letters at 20 pixels end well before the sample, 12 pixels from the right edge of a
    // 150-pixel edit.
    EXPECT_EQ(on.pixel(on.width() - 12, on.height() / 2), rgb(kEditPicture));
    // Disabled: the disabled colour, not the edit's picture.
    EXPECT_EQ(off.pixel(off.width() / 2, off.height() / 2), rgb(kDisabled));
}

TEST_F(ListEditPaintersTest, TreeSelectedLabelShowsTheSelectionPictureOrColour) {
    // Each pass makes its own tree and skin, and both are gone before the next pass loads a skin
    // without the pictures.
    for (const bool pictures : {true, false}) {
        auto tree = std::make_unique<QTreeWidget>(window.get());
        tree->setFocusPolicy(Qt::NoFocus);
        tree->setGeometry(0, 0, 200, 150);
        tree->setHeaderHidden(true);
        auto* root = new QTreeWidgetItem(tree.get(), {"Root"});
        auto* child = new QTreeWidgetItem(root, {"Child"});
        // A child under a collapsed parent has no visible rectangle to sample.
        tree->expandAll();
        child->setSelected(true);
        load(pictures);
        const QImage image = shown(tree->viewport());
        const QRect selected = tree->visualItemRect(child);
        const QRect plain = tree->visualItemRect(root);
        // Unfocused: S2, or V1 without pictures.
        EXPECT_EQ(image.pixel(selected.right() - 3, selected.center().y()),
                  rgb(pictures ? kUnfocusedPicture : kSelectionFill))
            << pictures;
        EXPECT_TRUE(holds(image, selected, rgb(kSelectedText))) << pictures;
        EXPECT_NE(image.pixel(plain.right() - 3, plain.center().y()), rgb(kUnfocusedPicture));
        // Same order as in TearDown: the widget goes before the skin it is painted with.
        tree.reset();
        SkinUnLoad();
    }
}

}  // namespace list_edit_painters_test
