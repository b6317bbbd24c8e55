// Tooltips draw their text inset by the corner size when the element's B0 is
// set (and grow by it), and 3 pixels from the left, 2 from the top otherwise.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <memory>

#include "glimra/glimra.h"
#include "glimra/painters/text_painters.h"
#include "glimra/report_sink.h"
#include "tests/glimra/qt_app.h"
#include "tests/support/files.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace tooltip_painter_test {

// The same tooltip is shown under two skins that differ only in the inset byte, and the position
// of its first black pixel and its size are compared. Each run loads its skin, shows and grabs the
// tip, then waits until the tip is gone before unloading, so the second run can't measure the
// first one's widget. Pure black text on a pale background lets the text be found by colour.
constexpr uint32_t kText = 0x00000000, kBack = 0x00D0F0FF;  // 0x00BBGGRR
constexpr uint8_t kCorner = 9;

struct Shown {
    QSize size;
    QPoint first_ink;  // leftmost column and topmost row of the text
};

class ToolTipPainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        glimra_test::test_app();
        glimra::set_report_sink([](const QString&) {});
    }
    void TearDown() override {
        SkinUnLoad();
        glimra::set_report_sink({});
    }
    // The inset value goes into byte 0 of type 17 and into the file name, so the two runs write
    // separate files.
    Shown show_tip(uint8_t inset) {
        glimra_test::SkinSpec spec;
        glimra_test::BmpSpec back;
        back.width = 30;
        back.height = 30;
        back.solid = 0x00FFF0D0;  // kBack as 0x00RRGGBB
        spec.pictures[{17, 0}] = glimra_test::bmp_file(back);
        spec.bytes[{17, 0}] = inset;
        spec.tail_colours =
            std::array<uint32_t, 6>{kText, 0xFFFFFF, 0xFF, 0x808080, 0xFF00FF, kBack};
        spec.tail_corner = kCorner;
        const auto file = dir / ("tip" + std::to_string(inset) + ".bsk");
        test_support::write_file(
            file, glimra_test::container(glimra_test::skin_stream(spec), 6, Z_DEFAULT_STRATEGY));
        const QString p = QString::fromStdString(file.string());
        const std::u16string path(reinterpret_cast<const char16_t*>(p.utf16()),
                                  static_cast<size_t>(p.size()));
        EXPECT_EQ(SkinLoad(path.c_str()), 1);
        QToolTip::showText(QPoint(100, 100), "Tip text");
        // The pointer clears itself when Qt deletes the tip, which the wait below depends on.
        QPointer<QWidget> tip;
        // Qt's tooltip class is private, so the tip can only be found by its class name among the
        // top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        EXPECT_TRUE(tip != nullptr);
        // ASSERT can't be used in a function that returns a value. The empty result has width -1
        // and ink at 0, so the caller's ASSERT_LT stops the test.
        if (tip == nullptr) return {};
        const QImage image = tip->grab().toImage();
        // The search starts one past the image and only moves inwards. If no black pixel is found,
        // x stays equal to the width and the caller's check fails.
        Shown shown{tip->size(), QPoint(image.width(), image.height())};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) | 0xFF000000u) == qRgb(0, 0, 0)) {
                    shown.first_ink.setX(std::min(shown.first_ink.x(), x));
                    shown.first_ink.setY(std::min(shown.first_ink.y(), y));
                }
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([&] { return tip == nullptr; }, 5000));
        SkinUnLoad();
        return shown;
    }

    test_support::TempDir dir;
};

TEST_F(ToolTipPainterTest, InsetFlagMovesTheTextInAndGrowsTheTip) {
    const Shown plain = show_tip(0);
    const Shown inset = show_tip(1);
    ASSERT_LT(plain.first_ink.x(), plain.size.width());
    ASSERT_LT(inset.first_ink.x(), inset.size.width());
    // The glyphs' own bearings cancel out in the differences.
    EXPECT_EQ(inset.first_ink.x() - plain.first_ink.x(), kCorner - glimra::kTipTextLeft);
    // With a corner of 9 and plain offsets of 3 and 2, the text moves by 6 pixels across and 7
    // down.
    EXPECT_EQ(inset.first_ink.y() - plain.first_ink.y(), kCorner - glimra::kTipTextTop);
    // The inset tip has the corner on both sides, the plain one only its left offset: 18 - 3 = 15
    // pixels wider, and likewise 18 - 2 = 16 higher.
    EXPECT_EQ(inset.size.width() - plain.size.width(), 2 * kCorner - glimra::kTipTextLeft);
    EXPECT_EQ(inset.size.height() - plain.size.height(), 2 * kCorner - glimra::kTipTextTop);
}

}  // namespace tooltip_painter_test
