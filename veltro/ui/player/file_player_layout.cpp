// The player's tables: where its items sit for the design size, and how
// they follow a resize.
#include "veltro/ui/player/file_player_ctl.h"
#include "veltro/ui/toolbar/control_palette.h"
#include "veltro/ui/toolbar/toolbar_pictures.h"

namespace veltro {
namespace {

using namespace toolbar;

// An item holding both left and right anchors stretches with the window's width; with only one of
// the two it keeps its size and follows that side. The video has all four and takes up the height
// as well.
constexpr uint32_t kLeftBottom = kAnchorLeft | kAnchorBottom;
constexpr uint32_t kRightBottom = kAnchorRight | kAnchorBottom;
constexpr uint32_t kStretchBottom = kLeftBottom | kAnchorRight;
constexpr uint32_t kAllEdges = kStretchBottom | kAnchorTop;

ElementRecord Placed(uint32_t kind, int left, int top, int right, int bottom, uint32_t anchors) {
    ElementRecord element;
    element.kind = kind;
    element.left = left;
    element.top = top;
    element.right = right;
    element.bottom = bottom;
    element.flags = anchors;
    return element;
}

// The id is what BindChild matches with a widget. The name and time labels have no widget bound to
// them: PaintContents draws their text into these rectangles.
ElementRecord Child(uint32_t id, int left, int top, int right, int bottom, uint32_t anchors) {
    ElementRecord element = Placed(kElementChild, left, top, right, bottom, anchors);
    element.child_id = id;
    return element;
}

// Fills in one picture for each of the four looks, 0 to 3. The state defaults to 0, so a button
// starts disabled unless the caller passes kStateEnabled or UpdateButtons enables it later.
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

ElementRecord Solid(QRgb colour, int left, int top, int right, int bottom, uint32_t anchors) {
    ElementRecord element = Placed(kElementSolid, left, top, right, bottom, anchors);
    element.colour = QColor::fromRgb(colour);
    return element;
}

}  // namespace

// The video over one flat strip as wide as the window: the name and the time
// on its first line, the buttons and the seek bar below them.
void CFilePlayerCtl::BuildTables() {
    // Coordinates are pixels of the 512 by 390 design: the video takes the top 310 rows and the
    // strip the remaining 80. The divider covers the strip's first row, so the labels start below
    // it at 312.
    std::vector<ElementRecord> elements = {
        Child(kChildVideo, 0, 0, 512, 310, kAllEdges),
        Solid(palette::kPanel, 0, 310, 512, 390, kStretchBottom),
        Solid(palette::kDivider, 0, 310, 512, 311, kStretchBottom),
        Child(kChildNameLabel, 10, 312, 390, 334, kStretchBottom),
        Child(kChildTimeLabel, 394, 312, 504, 334, kRightBottom),
        Child(kChildSeekBar, 110, 355, 424, 369, kStretchBottom),
    };
    // Play and pause share one place, and UpdateButtons shows one of them at a time. Turn-over is
    // created enabled because UpdateButtons does not touch it. The four speeds form one radio
    // group: the constructor and StopPlayback check only the first and leave releasing the others
    // to the group.
    std::vector<ButtonRecord> buttons = {
        Button(kButtonPlay, ButtonFace::kPlay, 14, 350, kStylePush, kLeftBottom),
        Button(kButtonPause, ButtonFace::kPause, 14, 350, kStylePush, kLeftBottom),
        Button(kButtonStop, ButtonFace::kStop, 46, 350, kStylePush, kLeftBottom),
        Button(kButtonTurnOver, ButtonFace::kTurnOver, 78, 350, kStyleToggle, kLeftBottom,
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
    // An unknown id gives an empty rectangle; without this check -1 would be used as an index.
    if (index < 0) return {};
    return Buttons()[static_cast<size_t>(index)].Rect();
}

}  // namespace veltro
