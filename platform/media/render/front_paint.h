// Painting a render target's front picture into its window: the zoom
// rectangle of the picture into the target rectangle and, when zoomed in,
// the whole picture into the overview box with the zoom outline in white.
// Runs inside the window's paint event on the GUI thread.
//
// The picture waits in YUV 4:2:0; the paint converts it once. Shown whole,
// it is converted (through the tables at its own size, scaled in the same
// conversion otherwise) straight into the painter's raster image, the
// window's backing store, when that image takes the pixels as they are: no
// RGB picture of its own and no copy. Otherwise (zoomed in, a painter that
// transforms or clips, another device) it is converted into a scratch image
// that QPainter draws.
#pragma once

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <vector>

#include "platform/media/render/render_target.h"
#include "platform/media/render/scaled_convert.h"

namespace platform::render {

// One per window, used on the GUI thread only.
class FramePainter {
public:
    // False when the view holds no picture (nothing painted).
    bool Paint(QPainter& painter, const FrontView& view);

    // Whether the last paint wrote straight into the painter's image
    // (diagnostics and tests).
    bool LastPaintWasDirect() const { return last_direct_; }

private:
    bool PaintDirect(QPainter& painter, const FrontView& view, const YuvPlanes& in);
    // Converts `in` (samples of `range`) to out_width x out_height pixels
    // of `format` at `out`.
    bool Convert(const YuvPlanes& in, YuvRange range, QImage::Format format, uint8_t* out,
                 uint32_t stride, uint32_t out_width, uint32_t out_height);

    ScaledConverter scaler_;
    QImage scratch_;             // kept only while paints need it; rows padded for the scaler
    std::vector<uint8_t> kept_;  // the window's pixels a scaled conversion may write over
    bool last_direct_ = false;
};

}  // namespace platform::render
