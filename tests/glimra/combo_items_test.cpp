// A combo box's list draws its items from the combo element: rows B0 tall,
// the selected one on S1/S2 (or V0/V1), the others on the background
// colour, each with the icon S3 when wide enough.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/report_sink.h"
#include "tests/glimra/qt_app.h"
#include "tests/glimra/skinned_window_fixture.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace combo_items_test {

// 0x00RRGGBB for pictures; the tail takes 0x00BBGGRR.
constexpr uint32_t kSelection = 0x00308050, kIcon = 0x00C08000;
constexpr uint32_t kBackRef = 0x00E0F0F8;
constexpr uint8_t kRow = 24;
// Picture slots of the combo element in file order: G0 states 0-4, S0, S1, S2, S3.
constexpr int kS1 = 6, kS2 = 7, kS3 = 8;

QRgb from_rgb(uint32_t rgb) {
    return qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

glimra_test::Bytes solid(uint32_t rgb) {
    glimra_test::BmpSpec s;
    s.width = 12;
    s.height = 12;
    s.solid = rgb;
    return glimra_test::bmp_file(s);
}

class ComboItemsTest : public glimra_test::SkinnedWindowFixture<> {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
        glimra_test::SkinSpec spec;
        spec.pictures[{3, kS1}] = solid(kSelection);
        spec.pictures[{3, kS2}] = solid(kSelection);
        spec.pictures[{3, kS3}] = solid(kIcon);
        spec.bytes[{3, 0}] = kRow;
        spec.tail_colours =
            std::array<uint32_t, 6>{0, 0xFFFFFF, 0xFF, 0x808080, 0xFF00FF, kBackRef};
        write_skin(spec, "combo.bsk");
    }
};

TEST_F(ComboItemsTest, ListItemsComeFromTheComboElement) {
    auto* combo = new QComboBox(window.get());
    combo->setGeometry(10, 10, 160, 24);
    combo->addItems({"one", "two", "three"});
    combo->setCurrentIndex(1);
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    window->show();
    ASSERT_TRUE(test_support::WaitWindowExposed(window.get()));
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible());
    const QRect plain = view->visualRect(combo->model()->index(0, 0));
    const QRect selected = view->visualRect(combo->model()->index(1, 0));
    EXPECT_EQ(plain.height(), kRow);
    const QImage image = view->viewport()->grab().toImage();
    auto at = [&](int x, int y) { return image.pixel(x, y) | 0xFF000000u; };
    EXPECT_EQ(at(plain.right() - 3, plain.center().y()),
              qRgb(kBackRef & 0xFF, (kBackRef >> 8) & 0xFF, kBackRef >> 16));
    EXPECT_EQ(at(selected.right() - 3, selected.center().y()), from_rgb(kSelection));
    // The icon square from (5, 5), row height less 10 on a side.
    const int side = kRow - 10;
    EXPECT_EQ(at(plain.left() + 5 + side / 2, plain.top() + 5 + side / 2), from_rgb(kIcon));
    EXPECT_NE(at(plain.left() + 2, plain.center().y()), from_rgb(kIcon));
    combo->hidePopup();
}

}  // namespace combo_items_test
