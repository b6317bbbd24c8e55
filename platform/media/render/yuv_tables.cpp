/*
 * Fills a caller's table set by running through every index, so per-sample rounding, clamping and
 * field packing are settled before a picture is converted. Chroma terms use floating point; range
 * expansion stays in integers to make halves round exactly.
 */
#include "platform/media/render/yuv_tables.h"

namespace platform::render {

namespace {

// numerator / denominator rounded to the nearest integer, halves up
// (denominator > 0).
int32_t round_half_up(int32_t numerator, int32_t denominator) {
    const int32_t twice = 2 * numerator + denominator;
    const int32_t divisor = 2 * denominator;
    // Integer division truncates towards zero, so a negative quotient is rounded down by hand:
    // -4080 / 219 gives -((7941 + 437) / 438) = -19, where plain division would give -18.
    return twice >= 0 ? twice / divisor : -((-twice + divisor - 1) / divisor);
}

}  // namespace

void build_yuv_to_rgb_tables(YuvToRgbTables* t) {
    for (int c = 0; c < 256; ++c) {
        const double d = c - 128;
        // The cast truncates towards zero, as the tables are defined.
        t->blue_from_u[c] = static_cast<int32_t>(d * 1.772);
        t->green_from_u[c] = static_cast<int32_t>(d * 0.34414);
        t->green_from_v[c] = static_cast<int32_t>(d * 0.71414);
        t->red_from_v[c] = static_cast<int32_t>(d * 1.402);
    }
    for (int i = 0; i < 1024; ++i) {
        const int v = i - YuvToRgbTables::kClampOffset;
        t->clamp[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    for (int32_t c = 0; c < 256; ++c) {
        t->luma_from_limited[c] = static_cast<int16_t>(round_half_up((c - 16) * 255, 219));
        // The top of the nominal range already needs the clamp: c = 240 gives 128 + 128 = 256,
        // which would wrap to 0 in a byte.
        const int32_t chroma = 128 + round_half_up((c - 128) * 255, 224);
        t->chroma_from_limited[c] = static_cast<uint8_t>(chroma < 0     ? 0
                                                         : chroma > 255 ? 255
                                                                        : chroma);
    }
    for (int i = 0; i < 768; ++i) {
        const int v = i - YuvToRgbTables::kPackOffset;
        if (v < 0) {
            t->red565[i] = 0;
            t->green565[i] = 0;
            t->blue565[i] = 0;
        } else if (v > 255) {
            t->red565[i] = 0xF800;
            t->green565[i] = 0x07E0;
            t->blue565[i] = 0x001F;
        } else {
            // Each field keeps the channel's top bits in place, so the three lookups combine with
            // OR: 200 gives 0xC800, 0x0640 and 0x0019.
            t->red565[i] = static_cast<uint16_t>((v & 0xF8) << 8);
            t->green565[i] = static_cast<uint16_t>((v & 0xFC) << 3);
            t->blue565[i] = static_cast<uint16_t>(v >> 3);
        }
    }
}

}  // namespace platform::render
