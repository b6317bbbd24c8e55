// In-place mirroring of a planar YUV 4:2:0 picture.
#pragma once

#include <cstdint>

namespace decoder {

enum FlipMode : uint32_t {
    kFlipNone = 0,
    kFlipHorizontal = 1,  // mirror: every row reversed
    kFlipVertical = 2,    // rows swapped top to bottom
    kFlipBoth = 3,        // a half turn
};

struct PlanarPicture {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    uint32_t width;
    uint32_t height;
    uint32_t y_stride;
    uint32_t uv_stride;
};

// Chroma planes are width / 2 x height / 2. Any other mode leaves the
// picture as it is.
void flip_picture(const PlanarPicture& picture, uint32_t mode);

}  // namespace decoder
