// YUV 4:2:0 to RGB at another size than the picture's, for a pane that
// shows a picture smaller or larger than it is: converting straight to the
// shown size costs the shown pixels, not the picture's. BT.601 like the
// tables, from the picture's range, with libswscale's fast bilinear filter
// (a third of the cost of its bilinear one; panes are small and moving).
//
// One converter per window, used on one thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/render/yuv_convert.h"

struct SwsContext;

namespace platform::render {

enum class RgbLayout { kRgb32, kRgb565 };

// libswscale's vector output stages write whole groups of pixels: a row may
// get up to this many bytes beyond its last pixel (23 measured), none when
// the row is a whole number of groups (16 pixels). Callers give it room
// there, or keep what lies there. The tests hold the library to both.
inline constexpr uint32_t kScaledOverrunBytes = 64;
inline constexpr uint32_t scaled_overrun_bytes(uint32_t out_width) {
    return out_width % 16 == 0 ? 0 : kScaledOverrunBytes;
}

class ScaledConverter {
public:
    ScaledConverter();
    ~ScaledConverter();
    ScaledConverter(const ScaledConverter&) = delete;
    ScaledConverter& operator=(const ScaledConverter&) = delete;

    // Converts `in`, whose samples are of `range`, into an out_width x
    // out_height picture (writing up to kScaledOverrunBytes past each row's
    // end); false when the sizes are unusable or the scaler cannot be set up.
    bool Convert(const YuvPlanes& in, RgbLayout layout, uint8_t* out, uint32_t out_stride_bytes,
                 uint32_t out_width, uint32_t out_height, YuvRange range = YuvRange::kFull);
    // Scales `in` into YUV 4:2:0 planes of out_width x out_height (chroma
    // (out_width + 1) / 2 by (out_height + 1) / 2, strides as given), each
    // plane followed by kScaledOverrunBytes the scaler may write over. The
    // samples keep their range.
    bool ScaleI420(const YuvPlanes& in, uint8_t* y, uint8_t* u, uint8_t* v, uint32_t y_stride,
                   uint32_t uv_stride, uint32_t out_width, uint32_t out_height);

private:
    bool Prepare(const YuvPlanes& in, int format, uint32_t out_width, uint32_t out_height,
                 YuvRange range);

    struct Geometry {
        uint32_t in_width = 0, in_height = 0, out_width = 0, out_height = 0;
        int format = -1;
        YuvRange range = YuvRange::kFull;
        bool operator==(const Geometry&) const = default;
    };
    SwsContext* context_ = nullptr;
    Geometry geometry_;
};

}  // namespace platform::render
