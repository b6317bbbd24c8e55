// A push button marked as bordered fills itself with its face picture's
// interior and shows the picture's edge pieces only in its one-pixel border;
// an ordinary one shows the whole picture as a nine-grid.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QPushButton>
#include <QTest>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/painters/button_painters.h"
#include "glimra/report_sink.h"
#include "tests/glimra/qt_app.h"
#include "tests/glimra/skinned_window_fixture.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace bordered_button_test {

// 30 x 30 face: zones 0 (below 5), 1 (5 to 24) and 2 (from 25) on each axis.
uint32_t zones(int x, int y) {
    const uint32_t zx = x < 5 ? 0 : (x < 25 ? 1 : 2), zy = y < 5 ? 0 : (y < 25 ? 1 : 2);
    return (40 + 60 * zx) << 16 | (40 + 60 * zy) << 8 | 10;
}

QRgb qrgb(uint32_t rgb) {
    return qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

class BorderedButtonTest
    : public glimra_test::SkinnedWindowFixture<::testing::TestWithParam<bool>> {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
        glimra_test::SkinSpec spec;
        glimra_test::BmpSpec face;
        face.width = 30;
        face.height = 30;
        face.colour = zones;
        for (int s = 0; s < 5; ++s)
            spec.pictures[{1, s}] = glimra_test::bmp_file(face);
        spec.tail_colours =
            std::array<uint32_t, 6>{0, 0xFFFFFF, 0xFF, 0x808080, 0xFF00FF, 0xFFFFFF};
        spec.tail_corner = 6;
        write_skin(spec, "button.bsk");
    }
};

TEST_P(BorderedButtonTest, FaceFollowsTheBorderForm) {
    const bool bordered = GetParam();
    auto* button = new QPushButton(window.get());
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty(glimra::kBorderedProperty, bordered);
    button->setGeometry(0, 0, 100, 40);
    ASSERT_EQ(SkinLoad(path.c_str()), 1);
    window->show();
    ASSERT_TRUE(test_support::WaitWindowExposed(window.get()));
    const QImage image = button->grab().toImage();
    auto at = [&](int x, int y) { return image.pixel(x, y) | 0xFF000000u; };
    // The outer pixel is the picture's corner either way.
    EXPECT_EQ(at(0, 0), qrgb(zones(0, 0)));
    EXPECT_EQ(at(99, 39), qrgb(zones(29, 29)));
    // Three pixels in: the corner piece of a nine-grid (corner 6), the
    // stretched interior inside a border.
    EXPECT_EQ(at(3, 3), qrgb(bordered ? zones(15, 15) : zones(3, 3)));
    EXPECT_EQ(at(96, 36), qrgb(bordered ? zones(15, 15) : zones(27, 27)));
}

INSTANTIATE_TEST_SUITE_P(Forms, BorderedButtonTest, ::testing::Bool());

}  // namespace bordered_button_test
