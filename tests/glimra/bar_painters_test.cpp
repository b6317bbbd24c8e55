// Progress bars and slider channels keep the ends of their pictures (B0
// pixels along the bar) unstretched, and a filled part too short for its two
// ends is left out.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/report_sink.h"
#include "tests/glimra/qt_app.h"
#include "tests/glimra/skinned_window_fixture.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace bar_painters_test {

constexpr uint32_t kRed = 0x00C02020, kGreen = 0x0020C020, kBlue = 0x002020C0, kFill = 0x00E0A000;
constexpr uint8_t kEnds = 6;

// 16 x 12: columns 0-5 red, 6-9 green, 10-15 blue (0x00RRGGBB).
uint32_t stripes(int x, int) {
    return x < 6 ? kRed : (x < 10 ? kGreen : kBlue);
}

QRgb qrgb(uint32_t rgb) {
    return qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

class BarPaintersTest : public glimra_test::SkinnedWindowFixture<> {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
        glimra_test::SkinSpec spec;
        glimra_test::BmpSpec striped;
        striped.width = 16;
        striped.height = 12;
        striped.colour = stripes;
        glimra_test::BmpSpec fill;
        fill.width = 16;
        fill.height = 12;
        fill.solid = kFill;
        // Progress: G0 state 0 (slot 0) the background, G2 state 0 (slot 2)
        // the filled part, stretched (B2 0), no text (B1 0).
        spec.pictures[{10, 0}] = glimra_test::bmp_file(striped);
        spec.pictures[{10, 2}] = glimra_test::bmp_file(fill);
        spec.bytes[{10, 0}] = kEnds;
        spec.bytes[{10, 1}] = 0;
        spec.bytes[{10, 2}] = 0;
        // Slider: G0 state 0, the horizontal channel.
        spec.pictures[{13, 0}] = glimra_test::bmp_file(striped);
        spec.bytes[{13, 0}] = kEnds;
        spec.tail_colours =
            std::array<uint32_t, 6>{0, 0xFFFFFF, 0xFF, 0x808080, 0xFF00FF, 0xFFFFFF};
        spec.tail_corner = 2;
        write_skin(spec, "bars.bsk");
    }
    void load_and_show() {
        ASSERT_EQ(SkinLoad(path.c_str()), 1);
        window->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(window.get()));
    }
};

TEST_F(BarPaintersTest, ProgressBackgroundKeepsItsEnds) {
    auto* bar = new QProgressBar(window.get());
    bar->setGeometry(0, 0, 200, 20);
    bar->setValue(0);
    load_and_show();
    const QImage image = bar->grab().toImage();
    // With the corner size (2) as the end the stretch would begin at x = 2.
    EXPECT_EQ(image.pixel(3, 10), qrgb(kRed));
    EXPECT_EQ(image.pixel(8, 10), qrgb(kGreen));
    EXPECT_EQ(image.pixel(190, 10), qrgb(kGreen));
    EXPECT_EQ(image.pixel(196, 10), qrgb(kBlue));
}

TEST_F(BarPaintersTest, AFilledPartShorterThanItsEndsIsNotDrawn) {
    struct Case {
        int value;
        bool drawn;
    };
    // 200 pixels: 5 % fills 10 (under 2 x 6), 6 % fills 12, 50 % fills 100.
    for (const Case c : {Case{5, false}, Case{6, true}, Case{50, true}}) {
        auto bar = std::make_unique<QProgressBar>(window.get());
        bar->setGeometry(0, 0, 200, 20);
        bar->setValue(c.value);
        if (!window->isVisible()) load_and_show();
        bar->show();
        const QImage image = bar->grab().toImage();
        EXPECT_EQ(image.pixel(5, 10) == qrgb(kFill), c.drawn) << c.value;
    }
}

TEST_F(BarPaintersTest, SliderChannelKeepsItsEnds) {
    auto* slider = new QSlider(Qt::Horizontal, window.get());
    slider->setGeometry(0, 0, 200, 30);
    slider->setRange(0, 100);
    slider->setValue(100);  // the handle out of the way at the right
    load_and_show();
    const QImage image = slider->grab().toImage();
    int left = -1, row = -1;
    for (int y = 0; y < image.height() && left < 0; ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            if (image.pixel(x, y) == qrgb(kRed)) {
                left = x;
                row = y;
                break;
            }
    ASSERT_GE(left, 0);
    EXPECT_EQ(image.pixel(left + kEnds - 1, row), qrgb(kRed));
    EXPECT_EQ(image.pixel(left + kEnds + 2, row), qrgb(kGreen));
}

}  // namespace bar_painters_test
