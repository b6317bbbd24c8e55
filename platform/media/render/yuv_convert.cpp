#include "platform/media/render/yuv_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/media/render/yuv_tables.h"

namespace platform::render {

static_assert(std::endian::native == std::endian::little,
              "RGB 32 words are stored in little-endian order");

void convert_i420_to_rgb32(const YuvPlanes& in, uint8_t* out, uint32_t out_stride) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    const uint8_t* clamp = t.clamp.data() + YuvToRgbTables::kClampOffset;
    for (uint32_t row = 0; row < in.height; ++row) {
        const uint8_t* y = in.y + static_cast<size_t>(row) * in.y_stride;
        const uint8_t* u = in.u + static_cast<size_t>(row / 2) * in.uv_stride;
        const uint8_t* v = in.v + static_cast<size_t>(row / 2) * in.uv_stride;
        uint8_t* o = out + static_cast<size_t>(row) * out_stride;
        // One chroma sample serves two pixels of the row: its three sums
        // are looked up once per pair. Pixels are stored as 32-bit words
        // B | G << 8 | R << 16, which this little-endian platform lays out
        // as the bytes B, G, R, 0.
        const uint32_t pairs = in.width / 2;
        for (uint32_t p = 0; p < pairs; ++p) {
            const uint8_t cu = u[p];
            const uint8_t cv = v[p];
            const int32_t blue = t.blue_from_u[cu];
            const int32_t green = t.green_from_u[cu] + t.green_from_v[cv];
            const int32_t red = t.red_from_v[cv];
            const int32_t y0 = y[2 * p];
            const int32_t y1 = y[2 * p + 1];
            const uint32_t words[2] = {
                uint32_t{clamp[y0 + blue]} | uint32_t{clamp[y0 - green]} << 8 |
                    uint32_t{clamp[y0 + red]} << 16,
                uint32_t{clamp[y1 + blue]} | uint32_t{clamp[y1 - green]} << 8 |
                    uint32_t{clamp[y1 + red]} << 16};
            std::memcpy(o + 8 * static_cast<size_t>(p), words, sizeof words);
        }
        if (in.width % 2 != 0) {
            const uint32_t x = in.width - 1;
            const uint8_t cu = u[x / 2];
            const uint8_t cv = v[x / 2];
            const int32_t luma = y[x];
            uint8_t* last = o + 4 * static_cast<size_t>(x);
            last[0] = clamp[luma + t.blue_from_u[cu]];
            last[1] = clamp[luma - t.green_from_u[cu] - t.green_from_v[cv]];
            last[2] = clamp[luma + t.red_from_v[cv]];
            last[3] = 0;
        }
    }
}

void convert_i420_to_rgb565(const YuvPlanes& in, uint8_t* out, uint32_t out_stride) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    constexpr int32_t kOffset = YuvToRgbTables::kPackOffset;
    for (uint32_t row = 0; row < in.height; ++row) {
        const uint8_t* y = in.y + static_cast<size_t>(row) * in.y_stride;
        const uint8_t* u = in.u + static_cast<size_t>(row / 2) * in.uv_stride;
        const uint8_t* v = in.v + static_cast<size_t>(row / 2) * in.uv_stride;
        auto* o = reinterpret_cast<uint16_t*>(out + static_cast<size_t>(row) * out_stride);
        for (uint32_t x = 0; x < in.width; ++x) {
            const uint8_t cu = u[x / 2];
            const uint8_t cv = v[x / 2];
            const int32_t luma = y[x];
            // Red and blue cannot fall below -256 nor green rise above 511;
            // the other ends are clamped before the lookup.
            const int32_t r = std::min(luma + t.red_from_v[cv], 255);
            const int32_t g = std::max(luma - t.green_from_u[cu] - t.green_from_v[cv], 0);
            const int32_t b = std::min(luma + t.blue_from_u[cu], 255);
            o[x] = static_cast<uint16_t>(t.red565[r + kOffset] | t.green565[g + kOffset] |
                                         t.blue565[b + kOffset]);
        }
    }
}

}  // namespace platform::render
