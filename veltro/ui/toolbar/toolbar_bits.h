// Item state and style bits, item events and picture numbers of the tool
// bar, and the flags of the bitmap-button container's tables.
#pragma once

#include <cstdint>

namespace veltro::toolbar {

// Item state bits.
inline constexpr uint32_t kStateChecked = 0x1;
inline constexpr uint32_t kStateEnabled = 0x4;
inline constexpr uint32_t kStateHidden = 0x8;

// Item style bits. A radio item's group is bits 16-23 of its style.
inline constexpr uint32_t kStylePush = 0x1;
inline constexpr uint32_t kStyleToggle = 0x2;
inline constexpr uint32_t kStyleRadio = 0x4;
inline constexpr uint32_t kStyleAutoRepeat = 0x80;
inline constexpr uint32_t kStyleReportPress = 0x100;

inline constexpr uint32_t RadioGroup(uint32_t style) {
    return (style >> 16) & 0xFFu;
}
inline constexpr uint32_t RadioStyle(uint32_t group) {
    return kStyleRadio | (group & 0xFFu) << 16;
}

// Item events.
enum ItemEvent : int { kEventPressed = 1, kEventReleased = 2, kEventClicked = 3 };

// Pictures of an item.
enum Picture : int {
    kPictureNormal = 0,
    kPicturePressed = 1,
    kPictureHover = 2,
    kPictureDisabled = 3
};

// Flags of buttons and elements: anchors and centring.
inline constexpr uint32_t kAnchorLeft = 0x1;
inline constexpr uint32_t kAnchorRight = 0x2;
inline constexpr uint32_t kAnchorTop = 0x4;
inline constexpr uint32_t kAnchorBottom = 0x8;
inline constexpr uint32_t kCentreHorizontally = 0x10;
inline constexpr uint32_t kCentreVertically = 0x20;
// Drawing: elements stretch to their rectangle; buttons draw at the
// picture's own size.
inline constexpr uint32_t kDrawStretch = 0x100;
inline constexpr uint32_t kDrawOwnSize = 0x100;
// White is transparent.
inline constexpr uint32_t kDrawWhiteTransparent = 0x200;
// Picture source: an embedded picture, or a picture file named by the record.
inline constexpr uint32_t kSourceEmbedded = 0x400;
inline constexpr uint32_t kSourceFile = 0x800;
// Bevel around a child control, raised or sunken.
inline constexpr uint32_t kBevel = 0x2000;
inline constexpr uint32_t kBevelSunken = 0x4000;

// Element kinds.
enum ElementKind : uint32_t {
    kElementTile = 1,
    kElementDraw = 2,
    kElementChild = 4,
    kElementText = 5,
    kElementSolid = 6,
    kElementFrame = 7,
    kElementGradient = 8,
    kElementDrawEmbedded = 11,
    kElementTileEmbedded = 12,
};

// Timers of the tool bar and the sliders, in ms.
inline constexpr int kTooltipDelayMs = 400;  // timer 19991
inline constexpr int kAutoRepeatMs = 400;    // timer 19992
inline constexpr int kSliderRepeatMs = 300;  // timer 1345

}  // namespace veltro::toolbar
