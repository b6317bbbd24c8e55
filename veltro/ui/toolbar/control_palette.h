// The colours of the video control's own pictures: dark neutral greys and
// one blue accent, the look the client gives its own windows, so the
// control sits in them without a seam.
#pragma once

#include <QRgb>

namespace veltro::toolbar::palette {

inline constexpr QRgb kBase = 0xFF1E1F22;     // behind the video, RGB(30, 31, 34)
inline constexpr QRgb kPanel = 0xFF2B2D31;    // the control strips, RGB(43, 45, 49)
inline constexpr QRgb kDivider = 0xFF3A3D42;  // a line between two strips
inline constexpr QRgb kRaised = 0xFF3C3F45;   // what the pointer is over
inline constexpr QRgb kTrack = 0xFF4A4D54;    // a slider's channel
inline constexpr QRgb kLoaded = 0xFF6B707A;   // the part of a stream already fetched
inline constexpr QRgb kMuted = 0xFF8A8F98;    // secondary text, disabled glyphs
inline constexpr QRgb kText = 0xFFE3E5E8;     // text and glyphs
inline constexpr QRgb kAccent = 0xFF326CC2;   // RGB(50, 108, 194)
inline constexpr QRgb kAccentHot = 0xFF4A84DA;
inline constexpr QRgb kAccentPressed = 0xFF2656A0;
// Glyphs on the accent. Never pure white: the faces' white is transparent.
inline constexpr QRgb kOnAccent = 0xFFF6F8FA;

}  // namespace veltro::toolbar::palette
