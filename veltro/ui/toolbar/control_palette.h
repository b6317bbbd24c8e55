// The colours of the video control's own pictures: the client's look (light
// surfaces, dark ink, one blue accent; corvane/controls/look_colours.h,
// whose values these repeat and a test holds equal), so the control's
// player bar and the client's own player bars are one look.
#pragma once

#include <QRgb>

namespace veltro::toolbar::palette {

inline constexpr QRgb kBase = 0xFF000000;      // behind the video, as the wall
inline constexpr QRgb kPanel = 0xFFF4F6F8;     // the control strips: the window's colour
inline constexpr QRgb kDivider = 0xFFC8D1D9;   // a line between two strips: the border
inline constexpr QRgb kRaised = 0xFFE2EEFB;    // what the pointer is over: the soft accent
inline constexpr QRgb kTrack = 0xFFC8D1D9;     // a slider's channel: the border
inline constexpr QRgb kLoaded = 0xFF788491;    // the part of a stream already fetched: a thumb
inline constexpr QRgb kMuted = 0xFF546270;     // secondary text: soft ink
inline constexpr QRgb kDisabled = 0xFF96A0AA;  // disabled glyphs: the disabled ink
inline constexpr QRgb kText = 0xFF212B36;      // text and glyphs: the ink
inline constexpr QRgb kAccent = 0xFF1565B0;    // RGB(21, 101, 176)
inline constexpr QRgb kAccentHot = 0xFF1A70C2;
inline constexpr QRgb kAccentPressed = 0xFF0E508E;
// Glyphs on the accent. Never pure white: the faces' white is transparent.
inline constexpr QRgb kOnAccent = 0xFFFEFEFE;

}  // namespace veltro::toolbar::palette
