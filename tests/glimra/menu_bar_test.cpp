// The menu bar of a skinned dialog: the skin's menu-bar picture is stretched
// over the whole bar, its items included, with the side margins and the end
// rows kept unscaled.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QDialog>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/painters/skin_style.h"
#include "glimra/report_sink.h"
#include "tests/glimra/qt_app.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace menu_bar_test {

constexpr int kMenuType = 11;
constexpr int kMenuBarPicture = 14;  // S0, after two 5-state and two 2-state groups
constexpr int kSide = 3;             // B0
constexpr int kEnds = 2;             // the corner size: top and bottom rows
constexpr int kPicture = 12;
constexpr uint32_t kEdge = 0x00C02060;
constexpr uint32_t kMiddle = 0x0030A0D0;
constexpr uint32_t kBack = 0x00FFFFFF;  // every element's background (0x00BBGGRR)

uint32_t menu_pixel(int x, int y) {
    const bool middle = x >= kSide && x < kPicture - kSide && y >= kEnds && y < kPicture - kEnds;
    return middle ? kMiddle : kEdge;
}

QRgb qrgb(uint32_t rgb) {
    return qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

TEST(MenuBarPainterTest, TheSkinsPictureFillsTheDialogsMenuBar) {
    glimra_test::test_app();
    glimra::set_report_sink([](const QString&) {});
    glimra_test::SkinSpec spec;
    spec.frame_values = {{0, 4},  {1, 24}, {2, 4}, {3, 4}, {4, 4},
                         {5, 10}, {6, 10}, {7, 6}, {8, 4}, {9, 0}};
    spec.frame_bytes = {{1, 0}, {4, 0}, {5, 0}};
    spec.tail_colours = std::array<uint32_t, 6>{0, 0, 0, 0x808080, 0x00FF00FF, kBack};
    spec.tail_corner = kEnds;
    spec.bytes[{kMenuType, 0}] = kSide;
    glimra_test::BmpSpec picture;
    picture.width = kPicture;
    picture.height = kPicture;
    picture.colour = menu_pixel;
    spec.pictures[{kMenuType, kMenuBarPicture}] = glimra_test::bmp_file(picture);
    test_support::TempDir dir;
    test_support::write_file(
        dir / "menu.bsk",
        glimra_test::container(glimra_test::skin_stream(spec), 6, Z_DEFAULT_STRATEGY));
    const QString p = QString::fromStdString((dir / "menu.bsk").string());
    const std::u16string path(reinterpret_cast<const char16_t*>(p.utf16()),
                              static_cast<size_t>(p.size()));

    // A bar that is there when the skin is loaded, and one added to a
    // dialog the skin already paints.
    for (const bool added_later : {false, true}) {
        SCOPED_TRACE(added_later ? "added later" : "there first");
        auto dialog = std::make_unique<QDialog>();
        dialog->resize(200, 120);
        auto* layout = new QVBoxLayout(dialog.get());
        auto add_bar = [&] {
            auto* b = new QMenuBar(dialog.get());
            layout->setMenuBar(b);
            b->show();
            return b;
        };
        QMenuBar* bar = added_later ? nullptr : add_bar();
        ASSERT_EQ(SkinLoad(path.c_str()), 1);
        dialog->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(dialog.get()));
        if (added_later) bar = add_bar();
        QAction* file = bar->addMenu(QStringLiteral("File"))->menuAction();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return bar->geometry().topLeft() == QPoint(4, 24) && bar->height() > 2 * kEnds + 2;
            },
            test_support::kQtWaitLimitMs));
        const QRect r = bar->geometry();
        const QImage shot = dialog->grab().toImage();
        auto at = [&](int x, int y) { return shot.pixel(r.x() + x, r.y() + y) | 0xFF000000u; };
        const int mid_y = r.height() / 2;
        const QRect item = bar->actionGeometry(file);
        ASSERT_FALSE(item.isEmpty());
        const int in_item = std::max(item.left() + 1, kSide);
        const struct {
            QPoint p;
            uint32_t colour;
        } cases[] = {
            {{0, mid_y}, kEdge},                        // left margin
            {{kSide - 1, mid_y}, kEdge},                // its last column
            {{kSide, mid_y}, kMiddle},                  // the middle starts
            {{r.width() - kSide, mid_y}, kEdge},        // right margin
            {{r.width() - kSide - 1, mid_y}, kMiddle},  // the middle ends
            {{r.width() - 20, 0}, kEdge},               // top rows
            {{r.width() - 20, kEnds}, kMiddle},         // below them
            {{r.width() - 20, r.height() - 1}, kEdge},  // bottom rows, the last one too
            {{r.width() - 20, r.height() - kEnds - 1}, kMiddle},
            {{in_item, 0}, kEdge},  // under the "File" item
            {{in_item, kEnds}, kMiddle},
        };
        for (const auto& c : cases)
            EXPECT_EQ(at(c.p.x(), c.p.y()), qrgb(c.colour)) << c.p.x() << "," << c.p.y();

        // Without the skin the bar has its own look back.
        SkinUnLoad();
        EXPECT_NE(bar->style(), &glimra::skin_style());
    }
    glimra::set_report_sink({});
}

}  // namespace menu_bar_test
