// A group box without a frame picture draws its frame with lines of width B0
// in colour V0, leaving a gap for the caption; width 2 gets its own corner
// placement.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QGroupBox>
#include <QTest>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/painters/button_painters.h"
#include "glimra/report_sink.h"
#include "tests/glimra/qt_app.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace group_line_frame_test {

constexpr uint32_t kLine = 0x00208040;  // 0x00BBGGRR

bool is_line(const QImage& image, int x, int y) {
    return (image.pixel(x, y) | 0xFF000000u) == qRgb(0x40, 0x80, 0x20);
}

class GroupLineFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
    }
    void TearDown() override {
        window.reset();
        SkinUnLoad();
        glimra::set_report_sink({});
    }
    void load(uint8_t width) {
        glimra_test::SkinSpec spec;  // no frame picture: lines
        spec.bytes[{14, 0}] = width;
        spec.values[{14, 0}] = static_cast<int32_t>(kLine);
        test_support::write_file(
            dir / "group.bsk",
            glimra_test::container(glimra_test::skin_stream(spec), 6, Z_DEFAULT_STRATEGY));
        const QString p = QString::fromStdString((dir / "group.bsk").string());
        const std::u16string path(reinterpret_cast<const char16_t*>(p.utf16()),
                                  static_cast<size_t>(p.size()));
        ASSERT_EQ(SkinLoad(path.c_str()), 1);
        window->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(window.get()));
    }

    test_support::TempDir dir;
    std::unique_ptr<QWidget> window;
};

TEST_F(GroupLineFrameTest, WidthTwoLowersTheTopAndStopsShortOfTheCaption) {
    auto* group = new QGroupBox("T", window.get());
    group->setGeometry(0, 0, 200, 100);
    load(2);
    const QImage image = group->grab().toImage();
    const int half = QFontMetrics(group->font()).height() / 2;
    const int gap_left = glimra::kGroupCaptionInset;
    // The frame's top edge: box top = half + 2 - 1 (the caption lifts it by
    // one); a 2-pixel line one row lower covers rows half + 1 and half + 2.
    EXPECT_FALSE(is_line(image, 150, half));
    EXPECT_TRUE(is_line(image, 150, half + 1));
    EXPECT_TRUE(is_line(image, 150, half + 2));
    EXPECT_TRUE(is_line(image, gap_left - 2, half + 2));
    EXPECT_FALSE(is_line(image, gap_left, half + 2));
    // The bottom edge reaches the outer column of the left edge.
    const int bottom = 99 - 3 - 1;
    EXPECT_TRUE(is_line(image, 0, bottom));
}

TEST_F(GroupLineFrameTest, WidthOneRunsTheTopToTheCaption) {
    auto* group = new QGroupBox("T", window.get());
    group->setGeometry(0, 0, 200, 100);
    load(1);
    const QImage image = group->grab().toImage();
    const int half = QFontMetrics(group->font()).height() / 2;
    // box = r moved in by 1, then lifted by 1 for the caption: top = half.
    EXPECT_TRUE(is_line(image, 150, half));
    EXPECT_FALSE(is_line(image, 150, half + 1));
    EXPECT_TRUE(is_line(image, glimra::kGroupCaptionInset, half));
}

}  // namespace group_line_frame_test
