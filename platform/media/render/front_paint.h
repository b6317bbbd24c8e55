// Painting a render target's front picture into its window: the zoom
// rectangle of the picture into the target rectangle and, when zoomed in,
// the whole picture into the overview box with the zoom outline in white.
// Runs inside the window's paint event on the GUI thread.
#pragma once

#include <QPainter>

#include "platform/media/render/render_target.h"

namespace platform::render {

// False when the view holds no picture (nothing painted).
bool paint_front_view(QPainter& painter, const FrontView& view);

}  // namespace platform::render
