// The player's tables: where its items sit for the design size, and how
// they follow a resize.
#include "veltro/ui/player/file_player_ctl.h"
#include "veltro/ui/toolbar/toolbar_pictures.h"

namespace veltro {
namespace {

using namespace toolbar;

constexpr uint32_t kLeftBottom = kAnchorLeft | kAnchorBottom;
constexpr uint32_t kRightBottom = kAnchorRight | kAnchorBottom;
constexpr uint32_t kStretchBottom = kLeftBottom | kAnchorRight;
constexpr uint32_t kAllEdges = kStretchBottom | kAnchorTop;

ElementRecord Child(uint32_t id, int left, int top, int right, int bottom, uint32_t anchors) {
    ElementRecord element;
    element.kind = kElementChild;
    element.child_id = id;
    element.left = left;
    element.top = top;
    element.right = right;
    element.bottom = bottom;
    element.flags = anchors;
    return element;
}

ButtonRecord Button(uint32_t id, ButtonFace face, int left, int top, uint32_t style,
                    uint32_t anchors, uint32_t state = 0) {
    ButtonRecord button;
    button.id = id;
    button.left = left;
    button.top = top;
    for (int look = 0; look < 4; ++look)
        button.pictures[static_cast<size_t>(look)] = ButtonPicture(face, look);
    button.style = style;
    button.flags = anchors | kSourceEmbedded | kDrawWhiteTransparent;
    button.state = state;
    return button;
}

}  // namespace

void CFilePlayerCtl::BuildTables() {
    ElementRecord panel;
    panel.kind = kElementDrawEmbedded;
    panel.picture = PanelPicture();
    panel.left = 5;
    panel.top = 335;
    panel.flags = kLeftBottom | kSourceEmbedded;
    std::vector<ElementRecord> elements = {
        Child(kChildVideo, 0, 0, 512, 310, kAllEdges),
        Child(kChildNameLabel, 0, 311, 390, 335, kStretchBottom),
        Child(kChildTimeLabel, 394, 311, 512, 335, kRightBottom),
        panel,
        Child(kChildSeekBar, 110, 355, 424, 369, kStretchBottom),
    };
    std::vector<ButtonRecord> buttons = {
        Button(kButtonPlay, ButtonFace::kPlay, 10, 341, kStylePush, kLeftBottom),
        Button(kButtonPause, ButtonFace::kPause, 10, 341, kStylePush, kLeftBottom),
        Button(kButtonStop, ButtonFace::kStop, 53, 349, kStylePush, kLeftBottom),
        Button(kButtonTurnOver, ButtonFace::kTurnOver, 85, 349, kStyleToggle, kLeftBottom,
               kStateEnabled),
        Button(kButtonSpeed1, ButtonFace::kSpeed1, 432, 347, RadioStyle(0), kRightBottom),
        Button(kButtonSpeed2, ButtonFace::kSpeed2, 452, 347, RadioStyle(0), kRightBottom),
        Button(kButtonSpeed4, ButtonFace::kSpeed4, 472, 347, RadioStyle(0), kRightBottom),
        Button(kButtonSpeed8, ButtonFace::kSpeed8, 492, 347, RadioStyle(0), kRightBottom),
    };
    resize(kPlayerDesignWidth, kPlayerDesignHeight);
    SetTables(std::move(buttons), std::move(elements),
              QSize(kPlayerDesignWidth, kPlayerDesignHeight));
}

QRect CFilePlayerCtl::ButtonRect(uint32_t id) const {
    const int index = IndexFromId(id);
    if (index < 0) return {};
    return Buttons()[static_cast<size_t>(index)].Rect();
}

}  // namespace veltro
