// A skinned QScrollBar: its arrows, page areas and thumb drive the bar's
// value through the skin's geometry, and its parts come from the skin.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/painters/skin_style.h"
#include "glimra/report_sink.h"
#include "tests/glimra/qt_app.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace scroll_bar_painter_test {

// Solid colours of the vertical parts in state 0.
constexpr uint32_t kThumb = 0x00A01010, kTrack = 0x0010A010, kUp = 0x001010A0, kDown = 0x00A0A010;
// The up arrow in state 1 (hot), slot 8 + 6.
constexpr uint32_t kUpHot = 0x0030C0C0;
constexpr int kUpHotSlot = 14;
// The size box picture S1 (after the eight groups' 40 slots and S0).
constexpr uint32_t kSizeBox = 0x00602080;
constexpr int kSizeBoxSlot = 41;

glimra_test::Bytes solid(uint32_t rgb) {
    glimra_test::BmpSpec s;
    s.width = 16;
    s.height = 16;
    s.solid = rgb;
    return glimra_test::bmp_file(s);
}

QRgb qrgb(uint32_t rgb) {
    return qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

class ScrollBarPainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
        glimra_test::SkinSpec spec;
        // Groups G0..G7 interleaved by state: state 0 is slots 0 to 7.
        spec.pictures[{4, 0}] = solid(kThumb);
        spec.pictures[{4, 2}] = solid(kTrack);
        spec.pictures[{4, 6}] = solid(kUp);
        spec.pictures[{4, 7}] = solid(kDown);
        spec.pictures[{4, kUpHotSlot}] = solid(kUpHot);
        spec.pictures[{4, kSizeBoxSlot}] = solid(kSizeBox);
        test_support::write_file(
            dir / "bars.bsk",
            glimra_test::container(glimra_test::skin_stream(spec), 6, Z_DEFAULT_STRATEGY));
        const QString p = QString::fromStdString((dir / "bars.bsk").string());
        path.assign(reinterpret_cast<const char16_t*>(p.utf16()), static_cast<size_t>(p.size()));
        window = std::make_unique<QWidget>();
        window->resize(100, 250);
        bar = new QScrollBar(Qt::Vertical, window.get());
        bar->setGeometry(10, 10, 16, 200);
        bar->setRange(0, 90);  // items 0..99 with a page of 10
        bar->setPageStep(10);
        ASSERT_EQ(SkinLoad(path.c_str()), 1);
        window->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        SkinUnLoad();
        glimra::set_report_sink({});
    }
    QRgb at(int y) { return bar->grab().toImage().pixel(8, y) | 0xFF000000u; }

    test_support::TempDir dir;
    std::u16string path;
    std::unique_ptr<QWidget> window;
    QScrollBar* bar = nullptr;
};

TEST_F(ScrollBarPainterTest, PartsAreDrawnWhereTheGeometryPutsThem) {
    EXPECT_EQ(at(5), qrgb(kUp));
    EXPECT_EQ(at(24), qrgb(kThumb));  // thumb [16, 32) at position 0
    EXPECT_EQ(at(100), qrgb(kTrack));
    EXPECT_EQ(at(195), qrgb(kDown));
    bar->setValue(90);
    EXPECT_EQ(at(175), qrgb(kThumb));  // thumb [168, 184)
    EXPECT_EQ(at(24), qrgb(kTrack));
}

TEST_F(ScrollBarPainterTest, ArrowsPagesAndTheThumbMoveTheValue) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(8, 195));
    EXPECT_EQ(bar->value(), 1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(8, 5));
    EXPECT_EQ(bar->value(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(8, 150));
    EXPECT_EQ(bar->value(), 10);
    bar->setValue(0);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(8, 20));
    QTest::mouseMove(bar, QPoint(8, 20 + 76));  // half of the free track (152)
    EXPECT_EQ(bar->sliderPosition(), 45);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(8, 20 + 76));
    EXPECT_EQ(bar->value(), 45);
    EXPECT_FALSE(bar->isSliderDown());
}

// Real pointer moves without a button (as a person hovers) light the part
// under the pointer and put it out when the pointer moves on.
TEST_F(ScrollBarPainterTest, HoverLightsThePartUnderThePointer) {
    QTest::mouseMove(bar, QPoint(8, 100));
    EXPECT_EQ(at(5), qrgb(kUp));
    QTest::mouseMove(bar, QPoint(8, 5));
    EXPECT_EQ(at(5), qrgb(kUpHot));
    QTest::mouseMove(bar, QPoint(8, 100));
    EXPECT_EQ(at(5), qrgb(kUp));
}

TEST_F(ScrollBarPainterTest, ABarNoBiggerThanTheSystemsIsASizeBox) {
    const int box = glimra::skin_base_style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
    struct Case {
        QSize size;
        bool size_box;
    };
    for (const Case c : {Case{{box, box}, true}, Case{{box, box + 1}, false}}) {
        auto small = std::make_unique<QScrollBar>(Qt::Vertical, window.get());
        small->setGeometry(40, 10, c.size.width(), c.size.height());
        small->show();
        const QImage image = small->grab().toImage();
        EXPECT_EQ((image.pixel(box / 2, box / 2) | 0xFF000000u) == qrgb(kSizeBox), c.size_box)
            << c.size.height();
    }
    EXPECT_NE(at(100), qrgb(kSizeBox));
}

TEST_F(ScrollBarPainterTest, BarsAreAsThickAsTheSkinsArrows) {
    EXPECT_EQ(bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar), 16);
}

}  // namespace scroll_bar_painter_test
