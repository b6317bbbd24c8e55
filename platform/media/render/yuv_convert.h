// YUV 4:2:0 to RGB through the BT.601 tables (yuv_tables.h), one chroma
// sample serving two rows and two columns. The results are exactly those of
// the tables: callers that show a picture at its own size use these.
#pragma once

#include <cstdint>

namespace platform::render {

// One YUV 4:2:0 picture as three planes; chroma planes are (width + 1) / 2
// by (height + 1) / 2.
struct YuvPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    uint32_t y_stride = 0;
    uint32_t uv_stride = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Bytes B, G, R, 0 per pixel, each channel clamped to 0..255. Vectorised
// where the processor allows; byte for byte the lookups' result.
void convert_i420_to_rgb32(const YuvPlanes& in, uint8_t* out, uint32_t out_stride_bytes);
// The same, one table lookup per channel: the definition the fast path is
// held to.
void convert_i420_to_rgb32_by_lookup(const YuvPlanes& in, uint8_t* out, uint32_t out_stride_bytes);

// 16-bit pixels R 0xF800, G 0x07E0, B 0x001F in the host's byte order (on
// this little-endian platform two pixels read as one 32-bit word hold the
// left pixel in the low half).
void convert_i420_to_rgb565(const YuvPlanes& in, uint8_t* out, uint32_t out_stride_bytes);

}  // namespace platform::render
