// A label's text through the accessibility interface: its characters lie
// where Qt paints them (the ink of a label with room to spare lies within
// them), and a label too small for its text has its first or last
// character outside, which is how a walk tells a cut text.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <cctype>
#include <string>

#include "corvane/controls/label_text_access.h"

namespace corvane::controls {
namespace {

constexpr int kFirst = 1;
constexpr int kLast = 2;

struct LabelCase {
    const char* name;
    const char* text;
    bool wrap;
    Qt::Alignment align;
    int width;   // 0: as wide as it asks
    int height;  // 0: as high as its text needs at that width
    // Which ends lie outside: 0 none, kFirst, kLast or both.
    int cut;
};

const LabelCase kCases[] = {
    {"one line with room", "Restore the device's factory settings? All its settings will be lost.",
     false, Qt::AlignLeft | Qt::AlignVCenter, 0, 0, 0},
    {"one line cut at its floor",
     "Restore the device's factory settings? All its settings will be lost.", false,
     Qt::AlignLeft | Qt::AlignVCenter, 240, 0, kLast},
    {"right-aligned, cut", "Restore the device's factory settings? All its settings will be lost.",
     false, Qt::AlignRight | Qt::AlignVCenter, 240, 0, kFirst},
    {"centred, cut", "Format the device's SD card? All recordings on it will be erased.", false,
     Qt::AlignCenter, 200, 0, kFirst | kLast},
    {"wrapped with room", "Format the device's SD card? All recordings on it will be erased.", true,
     Qt::AlignLeft | Qt::AlignTop, 200, 0, 0},
    {"wrapped, one line high", "Format the device's SD card? All recordings on it will be erased.",
     true, Qt::AlignLeft | Qt::AlignTop, 200, 18, kLast},
    {"Chinese wrapped with room", "确定要格式化设备的 SD 卡吗？卡上的所有录像都将被清除。", true,
     Qt::AlignLeft | Qt::AlignVCenter, 150, 0, 0},
    {"Chinese cut mid-character", "确定要格式化设备的 SD 卡吗？卡上的所有录像都将被清除。", false,
     Qt::AlignLeft | Qt::AlignVCenter, 150, 0, kLast},
    {"rich text with room", "<b>Storage</b> of the device: <i>full</i>", false,
     Qt::AlignLeft | Qt::AlignVCenter, 0, 0, 0},
    {"rich text wrapped, too low", "<b>Storage</b> of the device is full: older recordings go",
     true, Qt::AlignLeft | Qt::AlignTop, 120, 18, kLast},
};

// The bounding box of what the label paints on its background.
QRect Ink(QLabel& label) {
    const QImage picture = label.grab().toImage();
    const QRgb background = picture.pixel(0, 0);
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
    return ink;
}

class LabelTextAccess : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelTextAccess, CharactersLieWhereTheyArePaintedAndOutsideWhenCut) {
    const LabelCase& c = GetParam();
    InstallLabelTextAccess();
    QLabel label;
    label.setText(QString::fromUtf8(c.text));
    label.setWordWrap(c.wrap);
    label.setAlignment(c.align);
    const int width = c.width ? c.width : label.sizeHint().width();
    const int height = c.height ? c.height
                       : c.wrap ? label.heightForWidth(width)
                                : label.sizeHint().height();
    label.resize(width, height);
    label.show();

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(access, nullptr);
    QAccessibleTextInterface* text = access->textInterface();
    ASSERT_NE(text, nullptr);
    const QString shown = LabelShownText(label);
    EXPECT_EQ(text->characterCount(), shown.size());
    EXPECT_EQ(text->text(0, text->characterCount()), shown);
    EXPECT_EQ(access->text(QAccessible::Name), shown);

    const QRect inside(QPoint(0, 0), label.size());
    QRect characters;
    for (int i = 0; i < shown.size(); ++i)
        if (!shown[i].isSpace()) characters |= LabelCharacterRect(label, i);
    const QRect first = LabelCharacterRect(label, 0);
    const QRect last = LabelCharacterRect(label, static_cast<int>(shown.size()) - 1);
    EXPECT_EQ(inside.adjusted(-2, -2, 2, 2).contains(first), !(c.cut & kFirst))
        << first.x() << "," << first.y() << " " << first.width() << "x" << first.height();
    EXPECT_EQ(inside.adjusted(-2, -2, 2, 2).contains(last), !(c.cut & kLast))
        << last.x() << "," << last.y() << " " << last.width() << "x" << last.height();
    // The interface gives them on the screen.
    EXPECT_EQ(text->characterRect(0).topLeft(), label.mapToGlobal(first.topLeft()));
    if (c.cut == 0) {
        // Painted whole: the ink lies within the characters' places.
        const QRect ink = Ink(label);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(characters.adjusted(-2, -2, 2, 2).contains(ink))
            << "ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height()
            << " characters " << characters.x() << "," << characters.y() << " "
            << characters.width() << "x" << characters.height();
    }
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelTextAccess, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LabelCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
}  // namespace corvane::controls
