// The program's one look: every text colour it pairs with a surface reads at
// 4.5:1 or more, its font is one installed sans-serif face for both
// languages, and its picture buttons write their words over wordless
// pictures and say in a tooltip what the picture alone does not.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

#include "corvane/controls/look.h"
#include "corvane/controls/look_colours.h"
#include "corvane/controls/png_button.h"
#include "resource_fixture.h"
#include "tests/support/qt_waits.h"
#include "tests/support/window_look.h"

namespace {

using namespace corvane::controls;
using shell_base_test::strip;

struct Pair {
    const char* name;
    QColor ink;
    QColor back;
};

TEST(Look, EveryInkReadsOnTheSurfacesItIsUsedOn) {
    using namespace look;
    const Pair pairs[] = {
        {"ink on window", kInk, kWindow},
        {"ink on surface", kInk, kSurface},
        {"ink on bars", kInk, kSunken},
        {"ink on chosen", kInk, kAccentSoft},
        {"soft ink on window", kInkSoft, kWindow},
        {"soft ink on surface", kInkSoft, kSurface},
        {"soft ink on bars", kInkSoft, kSunken},
        {"accent on window", kAccent, kWindow},
        {"accent on surface", kAccent, kSurface},
        {"white on accent", kOnAccent, kAccent},
        {"white on hovered accent", kOnAccent, kAccentHover},
        {"white on pressed accent", kOnAccent, kAccentPressed},
        {"warning red on surface", kBad, kSurface},
    };
    for (const Pair& p : pairs)
        EXPECT_GE(test_support::ContrastRatio(p.ink, p.back), 4.5) << p.name;
}

TEST(Look, ThePaletteUsesTheLooksColours) {
    const QPalette palette = look::Palette();
    EXPECT_EQ(palette.color(QPalette::Window), look::kWindow);
    EXPECT_EQ(palette.color(QPalette::WindowText), look::kInk);
    EXPECT_EQ(palette.color(QPalette::Base), look::kSurface);
    EXPECT_EQ(palette.color(QPalette::Highlight), look::kAccent);
    EXPECT_EQ(palette.color(QPalette::HighlightedText), look::kOnAccent);
    EXPECT_EQ(palette.color(QPalette::Link), look::kAccent);
}

// The font resolves to the first family (installed by scripts/setup), a
// sans-serif face that also has the Chinese letters: nothing falls back to
// a serif face.
TEST(Look, TheFontIsOneInstalledSansFaceForBothLanguages) {
    const QString family = look::FontFamilies().front();
    ASSERT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString() << " is not installed";
    EXPECT_EQ(QFontInfo(look::Font()).family(), family);
    EXPECT_EQ(QFontInfo(look::PixelFont(13, true)).family(), family);
    EXPECT_TRUE(QFontMetrics(look::Font()).inFont(QChar(0x767B)));  // 登
    EXPECT_EQ(QApplication::font().family(), QFontInfo(look::Font()).family());
}

// A scroll bar's thumb stands out from its track as any shape a person must
// find does (3:1), in every list, at rest, under the pointer and held.
TEST(Look, AScrollBarsThumbShowsOnItsTrack) {
    std::unique_ptr<QStyle> style(look::Style());
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        for (const QStyle::State pointer :
             {QStyle::State_None, QStyle::State_MouseOver, QStyle::State_Sunken}) {
            SCOPED_TRACE(testing::Message() << orientation << " " << pointer);
            QStyleOptionSlider bar;
            bar.orientation = orientation;
            bar.rect = orientation == Qt::Vertical ? QRect(0, 0, 16, 300) : QRect(0, 0, 300, 16);
            bar.palette = look::Palette();
            bar.state =
                QStyle::State_Enabled | pointer |
                (orientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None);
            bar.minimum = 0;
            bar.maximum = 100;
            bar.pageStep = 20;
            bar.sliderPosition = bar.sliderValue = 0;
            bar.subControls = QStyle::SC_All;
            bar.activeSubControls =
                pointer == QStyle::State_None ? QStyle::SC_None : QStyle::SC_ScrollBarSlider;
            QImage picture(bar.rect.size(), QImage::Format_RGB32);
            picture.fill(Qt::magenta);
            QPainter painter(&picture);
            style->drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter);
            painter.end();
            const QRect thumb =
                style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider);
            const QRect track =
                style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarAddPage);
            ASSERT_FALSE(thumb.isEmpty());
            ASSERT_FALSE(track.isEmpty());
            const QColor thumb_colour = picture.pixelColor(thumb.center());
            const QColor track_colour = picture.pixelColor(track.center());
            EXPECT_GE(test_support::ContrastRatio(thumb_colour, track_colour), 3.0)
                << thumb_colour.name().toStdString() << " on " << track_colour.name().toStdString();
        }
    }
}

// A column's heading reads as a heading, not as one more row: it is drawn
// bolder than the same words in a row below it.
TEST(Look, AColumnsHeadingStandsOutFromItsRows) {
    // The program's look is the application's (qt_main.cpp).
    QTreeWidget tree;
    tree.setRootIsDecorated(false);
    tree.setHeaderLabels({QStringLiteral("Serial number")});
    auto* row = new QTreeWidgetItem(&tree);
    row->setText(0, QStringLiteral("Serial number"));
    tree.resize(300, 120);
    tree.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&tree));
    // The dark pixels the same words leave in the heading and in the row.
    const auto ink = [](QWidget* w, const QRect& area) {
        const QImage picture = w->grab(area).toImage();
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 110;
        return dark;
    };
    QHeaderView* header = tree.header();
    const int heading = ink(header, QRect(0, 0, header->sectionSize(0), header->height()));
    const int words = ink(tree.viewport(), tree.visualItemRect(row));
    ASSERT_GT(words, 0);
    EXPECT_GT(heading, words * 6 / 5) << heading << " dark pixels against " << words;
}

class PictureButtons : public shell_base_test::ResourceFixture {
protected:
    void SetUp() override {
        ResourceFixture::SetUp();
        host_ = std::make_unique<QWidget>();
        host_->resize(300, 100);
        host_->setPalette(look::Palette());
        host_->setAutoFillBackground(true);
    }
    PngButton* Button(const QColor& face, const QColor& disabled_face) {
        save_skin("login/sure.png", strip(80, 26, {face, face, face, disabled_face}));
        auto* button = new PngButton(host_.get());
        button->move(10, 10);
        EXPECT_TRUE(button->LoadSkinPng("\\login\\sure.png"));
        return button;
    }
    static QColor Ink(PngButton* button) {
        const QImage image = button->grab().toImage();
        const QColor back = image.pixelColor(1, 1);
        QColor ink = back;
        double best = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const double r = test_support::ContrastRatio(image.pixelColor(x, y), back);
                if (r > best) {
                    best = r;
                    ink = image.pixelColor(x, y);
                }
            }
        return ink;
    }
    std::unique_ptr<QWidget> host_;
};

// Words are written over the picture in the ink its face needs; a light
// face gets dark ink, an accent face white, a disabled face grey.
TEST_F(PictureButtons, WordsAreWrittenInTheInkTheirPictureNeeds) {
    struct Face {
        const char* name;
        QColor face;
        QColor ink;
    };
    const Face faces[] = {{"accent", look::kAccent, look::kOnAccent},
                          {"white", look::kSurface, look::kInk}};
    for (const Face& f : faces) {
        SCOPED_TRACE(f.name);
        PngButton* button = Button(f.face, look::kDisabledFill);
        button->SetCaptionText(QStringLiteral("OK"));
        host_->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(host_.get()));
        EXPECT_EQ(Ink(button), f.ink);
        EXPECT_GE(test_support::ContrastRatio(Ink(button), f.face), 4.5);
        button->setEnabled(false);
        EXPECT_EQ(Ink(button), look::kDisabledInk);
        delete button;
    }
}

// A plain picture shows no words, whatever text the button holds for a
// screen reader.
TEST_F(PictureButtons, APictureOnlyButtonWritesNothing) {
    PngButton* button = Button(look::kSurface, look::kSurface);
    button->setText(QStringLiteral("Refresh"));
    button->setFocusPolicy(Qt::NoFocus);  // no focus frame either
    host_->show();
    ASSERT_TRUE(test_support::WaitWindowExposed(host_.get()));
    EXPECT_EQ(Ink(button), look::kSurface);
}

// For a screen reader a picture button is a button that presses; one of a
// group with a current one is checked or not, and stays a button. A press
// comes back at once and clicks a moment later, as Qt's own buttons do, so
// a click that opens a modal box does not hold the screen reader's call.
TEST_F(PictureButtons, AScreenReaderPressesAndHearsWhichOneIsCurrent) {
    PngButton* button = Button(look::kSurface, look::kDisabledFill);
    button->setAccessibleName(QStringLiteral("Local"));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    host_->show();
    ASSERT_TRUE(test_support::WaitWindowExposed(host_.get()));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Local"));
    EXPECT_FALSE(face->state().checkable);
    for (const bool current : {true, false}) {
        button->SetCurrent(current);
        EXPECT_EQ(face->role(), QAccessible::Button);
        EXPECT_TRUE(face->state().checkable);
        EXPECT_EQ(face->state().checked, current);
    }
    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 0) << "the press came back only after the click";
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, test_support::kQtWaitLimitMs));
    EXPECT_FALSE(button->Current()) << "a press does not make a button current";
}

struct TipCase {
    const char* name;
    bool caption;
    const char* accessible_key;  // null: none
    const char* tooltip;
};

// Which buttons need a tooltip: one whose words are not on it, or whose
// words are shorter than its name. (Without a language file a key's text
// is its part after the dot.)
TEST_F(PictureButtons, ATooltipSaysWhatTheWordsOnThePictureDoNot) {
    const TipCase cases[] = {
        {"picture alone", false, "Login.Demo", "Demo"},
        {"words that are the name", true, nullptr, ""},
        {"short words, longer name", true, "Login.Local", "Local"},
    };
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.name);
        PngButton button;
        if (c.caption) button.SetCaption("LoginDlg.Sure");
        if (c.accessible_key) button.SetAccessibleKey(c.accessible_key);
        EXPECT_EQ(button.toolTip().toStdString(), c.tooltip);
        const QString name =
            button.accessibleName().isEmpty() ? button.text() : button.accessibleName();
        EXPECT_FALSE(name.isEmpty());
    }
}

}  // namespace
