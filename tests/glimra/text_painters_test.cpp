// Statics take the skin's font and colours; header sections show the skin's
// state picture; both let go of the widget on unload.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/report_sink.h"
#include "tests/glimra/qt_app.h"
#include "tests/glimra/skinned_window_fixture.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace text_painters_test {

// Each test puts a widget into the fixture's window, loads a skin with known markers and checks
// what the widget then shows: font and palette for a label, a rendered pixel for a table header.
// Widgets are made before SkinLoad so that the load itself attaches their painters.
constexpr uint32_t kSection = 0x00207050;

// The skin stores red in the lowest byte, while QRgb has blue there: 0x00FF8000 becomes red 0,
// green 0x80, blue 0xFF.
QRgb from_colorref(uint32_t ref) {
    return qRgb(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

class TextPaintersTest : public glimra_test::SkinnedWindowFixture<> {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
        glimra_test::SkinSpec spec;
        glimra_test::BmpSpec section;
        section.width = 20;
        section.height = 20;
        section.solid = kSection;
        spec.pictures[{18, 0}] = glimra_test::bmp_file(section);
        spec.face6 = {'S', 'a', 'n', 's', 0};
        spec.face6_height = 17;
        // This also creates the window, so the application object must exist by now.
        write_skin(spec, "text.bsk");
    }
};

TEST_F(TextPaintersTest, StaticsTakeTheSkinsFontAndColour) {
    auto* label = new QLabel("Text", window.get());
    // Taken before the load, because the unload has to bring back exactly this colour.
    const QColor own = label->palette().color(QPalette::WindowText);
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    EXPECT_EQ(label->font().pixelSize(), 17);
    EXPECT_EQ(label->font().family(), "Sans");
    // The static element is the sixth built-in: its text colour is ordinal 5's.
    EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText).rgb(),
              from_colorref(glimra_test::tail_text_colour(5)));
    SkinUnLoad();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), own);
    EXPECT_NE(label->font().pixelSize(), 17);
}

TEST_F(TextPaintersTest, HeaderSectionsShowTheStatePicture) {
    auto* table = new QTableWidget(3, 3, window.get());
    table->setGeometry(0, 0, 300, 200);
    table->setHorizontalHeaderLabels({"A", "B", "C"});
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    window->show();
    ASSERT_TRUE(test_support::WaitWindowExposed(window.get()));
    QHeaderView* header = table->horizontalHeader();
    const QImage image = header->grab().toImage();
    // Three pixels into the second section, near its edge, keeps the sample away from the caption.
    const int x = header->sectionViewportPosition(1) + 3;
    // kSection is 0x00RRGGBB, so its channels are taken from the top down, not through
    // from_colorref. Alpha is forced on because qRgb sets it.
    EXPECT_EQ(image.pixel(x, 2) | 0xFF000000u,
              qRgb((kSection >> 16) & 0xFF, (kSection >> 8) & 0xFF, kSection & 0xFF));
}

}  // namespace text_painters_test
