// The pictures of the player's buttons, drawn here in the palette's button
// text colour so that they follow the program's look (and its disabled
// state) at any size and pixel ratio.
#pragma once

#include <QIcon>

class QPalette;

namespace platform::media {

enum class PlayerGlyph { kPlay, kPause, kStop, kSound, kMuted };

QIcon PlayerIcon(PlayerGlyph glyph, const QPalette& palette, int side, qreal pixel_ratio);

}  // namespace platform::media
