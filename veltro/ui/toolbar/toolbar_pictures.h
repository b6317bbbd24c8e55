// Pictures of the tool bar drawn in code for this project: the slider's
// thumb in its three looks and the player's button faces.
#pragma once

#include <QImage>

namespace veltro::toolbar {

// 13 x 12 on a transparent ground: 0 normal, 1 hot, 2 pressed, 3 disabled.
const QImage& SliderThumbPicture(int look);

// Faces of the player's buttons.
enum class ButtonFace { kPlay, kPause, kStop, kTurnOver, kSpeed1, kSpeed2, kSpeed4, kSpeed8 };
// One face in a look (0 normal, 1 pressed or checked, 2 hover, 3 disabled),
// on a transparent ground.
QImage ButtonPicture(ButtonFace face, int look);

}  // namespace veltro::toolbar
