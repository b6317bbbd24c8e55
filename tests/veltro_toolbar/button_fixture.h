// A bitmap-button container with one button of each kind, each picture a
// solid colour so that grab() tells which one is drawn.
#pragma once

#include <array>
#include <vector>

#include <QImage>

#include "tests/veltro_toolbar/qt_app.h"
#include "veltro/ui/toolbar/bmpbtn_container.h"

namespace toolbar_test {

using namespace veltro::toolbar;

inline constexpr int kSide = 20;
// Picture colours by picture number: normal, pressed, hover, disabled.
inline const std::array<QRgb, 4> kPictureColours = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};

inline std::array<QImage, 4> SolidPictures(QSize size = QSize(kSide, kSide)) {
    std::array<QImage, 4> pictures;
    for (size_t i = 0; i < pictures.size(); ++i) {
        pictures[i] = QImage(size, QImage::Format_RGB32);
        pictures[i].fill(kPictureColours[i]);
    }
    return pictures;
}

// Indices of the fixture's buttons.
enum Button : int {
    kPush = 0,
    kPressReporting,
    kToggle,
    kSpeed1,
    kSpeed2,
    kSpeed4,
    kSpeed8,
    kOtherGroup,
    kButtonCount
};

inline ButtonRecord MakeButton(uint32_t id, int column, uint32_t style,
                               uint32_t state = kStateEnabled) {
    ButtonRecord button;
    button.id = id;
    button.left = column * kSide;
    button.top = 0;
    button.pictures = SolidPictures();
    button.style = style;
    button.state = state;
    return button;
}

class ButtonBar : public CBmpbtnContainer {
public:
    // The application comes first: a widget needs it.
    ButtonBar() : CBmpbtnContainer((app(), nullptr)) {
        std::vector<ButtonRecord> buttons = {
            MakeButton(100, kPush, kStylePush),
            MakeButton(101, kPressReporting, kStylePush | kStyleReportPress),
            MakeButton(102, kToggle, kStyleToggle),
            MakeButton(0, kSpeed1, RadioStyle(0), kStateEnabled | kStateChecked),
            MakeButton(1, kSpeed2, RadioStyle(0)),
            MakeButton(2, kSpeed4, RadioStyle(0)),
            MakeButton(3, kSpeed8, RadioStyle(0)),
            MakeButton(200, kOtherGroup, RadioStyle(1), kStateEnabled | kStateChecked),
        };
        const QSize design(kButtonCount * kSide, kSide);
        SetTables(std::move(buttons), {}, design);
        resize(design);
        show();
    }
    static QPoint Centre(int index) { return QPoint(index * kSide + kSide / 2, kSide / 2); }
    QRgb PixelOf(int index) { return grab().toImage().pixel(Centre(index)); }
};

}  // namespace toolbar_test
