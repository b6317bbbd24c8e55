#include "platform/media/render/yuv_convert.h"

#include <algorithm>

#include "platform/media/render/yuv_tables.h"

namespace platform::render {

namespace {

inline uint8_t clamp_byte(int32_t v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

void convert_i420_to_rgb32(const YuvPlanes& in, uint8_t* out, uint32_t out_stride) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    for (uint32_t row = 0; row < in.height; ++row) {
        const uint8_t* y = in.y + static_cast<size_t>(row) * in.y_stride;
        const uint8_t* u = in.u + static_cast<size_t>(row / 2) * in.uv_stride;
        const uint8_t* v = in.v + static_cast<size_t>(row / 2) * in.uv_stride;
        uint8_t* o = out + static_cast<size_t>(row) * out_stride;
        for (uint32_t x = 0; x < in.width; ++x) {
            const uint8_t cu = u[x / 2];
            const uint8_t cv = v[x / 2];
            const int32_t luma = y[x];
            o[0] = clamp_byte(luma + t.blue_from_u[cu]);
            o[1] = clamp_byte(luma - t.green_from_u[cu] - t.green_from_v[cv]);
            o[2] = clamp_byte(luma + t.red_from_v[cv]);
            o[3] = 0;
            o += 4;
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
