// The program's colours, one set for every window and picture (the client,
// the controls it hosts and tools/skin_art): light surfaces, dark ink, one
// blue accent. Text drawn in a colour here on the surface it is meant for
// has a contrast of at least 4.5:1 (look_test checks every such pair).
#pragma once

#include <QColor>

namespace corvane::controls::look {

// Surfaces.
inline constexpr QColor kWindow{244, 246, 248};   // window and page background
inline constexpr QColor kSurface{255, 255, 255};  // lists, fields, cards
inline constexpr QColor kSunken{234, 238, 242};   // bars, headers, tracks
inline constexpr QColor kBorder{200, 209, 217};
inline constexpr QColor kWall{0, 0, 0};  // behind video

// Text on the surfaces.
inline constexpr QColor kInk{33, 43, 54};
inline constexpr QColor kInkSoft{84, 98, 112};  // secondary text, hints
inline constexpr QColor kDisabledInk{150, 160, 170};
inline constexpr QColor kDisabledFill{225, 229, 233};

// Shapes a person must find (a scroll bar's thumb on its track, kSunken)
// stand out by 3:1 at least; hovered they darken, held they take the accent.
inline constexpr QColor kThumb{120, 132, 145};
inline constexpr QColor kThumbHover{84, 98, 112};

// The accent: links, chosen items, the main button. White text on it and it
// as text on the surfaces both reach 4.5:1.
inline constexpr QColor kAccent{21, 101, 176};
inline constexpr QColor kAccentHover{26, 112, 194};
inline constexpr QColor kAccentPressed{14, 80, 142};
inline constexpr QColor kAccentSoft{226, 238, 251};  // hovered or chosen, with ink
inline constexpr QColor kOnAccent{255, 255, 255};

// States.
inline constexpr QColor kGood{30, 130, 76};
inline constexpr QColor kBad{196, 43, 28};
inline constexpr QColor kWarn{232, 160, 32};

}  // namespace corvane::controls::look
