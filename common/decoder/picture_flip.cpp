/*
 * Flips a planar picture in place, plane by plane, with chroma at half the size each way. A
 * horizontal flip reverses the samples of each row, a vertical one exchanges whole rows, and doing
 * both turns the picture by 180 degrees. Other modes leave the samples untouched.
 */
#include "common/decoder/picture_flip.h"

#include <algorithm>
#include <utility>

namespace decoder {

namespace {

void mirror_rows(uint8_t* plane, uint32_t width, uint32_t height, uint32_t stride) {
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t* line = plane + static_cast<size_t>(row) * stride;
        std::reverse(line, line + width);
    }
}

void swap_rows(uint8_t* plane, uint32_t width, uint32_t height, uint32_t stride) {
    // The two ends close in until they meet: with 5 rows, 0 swaps with 4 and 1 with 3, and row 2
    // stays. Heights 0 and 1 swap nothing.
    for (uint32_t top = 0, bottom = height; top + 1 < bottom; ++top) {
        --bottom;
        std::swap_ranges(plane + static_cast<size_t>(top) * stride,
                         plane + static_cast<size_t>(top) * stride + width,
                         plane + static_cast<size_t>(bottom) * stride);
    }
}

}  // namespace

void flip_picture(const PlanarPicture& p, uint32_t mode) {
    if (mode != kFlipHorizontal && mode != kFlipVertical && mode != kFlipBoth) return;
    const uint32_t chroma_width = p.width / 2;
    const uint32_t chroma_height = p.height / 2;
    if (mode == kFlipHorizontal || mode == kFlipBoth) {
        mirror_rows(p.y, p.width, p.height, p.y_stride);
        mirror_rows(p.u, chroma_width, chroma_height, p.uv_stride);
        mirror_rows(p.v, chroma_width, chroma_height, p.uv_stride);
    }
    if (mode == kFlipVertical || mode == kFlipBoth) {
        swap_rows(p.y, p.width, p.height, p.y_stride);
        swap_rows(p.u, chroma_width, chroma_height, p.uv_stride);
        swap_rows(p.v, chroma_width, chroma_height, p.uv_stride);
    }
}

}  // namespace decoder
