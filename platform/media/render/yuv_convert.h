// YUV 4:2:0 to RGB through the BT.601 tables (yuv_tables.h), one chroma
// sample serving two rows and two columns. The results are exactly those of
// the tables (after the expansion of a limited-range picture): callers that
// show a picture at its own size use these.
#pragma once

#include <cstdint>

namespace platform::render {

// The range of a picture's samples: full (0..255, what the tables take) or
// limited (Y 16..235, chroma 16..240, expanded to full before the tables).
enum class YuvRange : uint8_t {
    kFull = 0,
    kLimited = 1,
};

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
// where the processor allows (for both ranges); byte for byte the lookups'
// result.
void convert_i420_to_rgb32(const YuvPlanes& in, uint8_t* out, uint32_t out_stride_bytes,
                           YuvRange range = YuvRange::kFull);
// The same, one table lookup per channel: the definition the fast path is
// held to.
void convert_i420_to_rgb32_by_lookup(const YuvPlanes& in, uint8_t* out, uint32_t out_stride_bytes,
                                     YuvRange range = YuvRange::kFull);

// 16-bit pixels R 0xF800, G 0x07E0, B 0x001F in the host's byte order (on
// this little-endian platform two pixels read as one 32-bit word hold the
// left pixel in the low half).
void convert_i420_to_rgb565(const YuvPlanes& in, uint8_t* out, uint32_t out_stride_bytes,
                            YuvRange range = YuvRange::kFull);

// The picture's planes in the full range, into planes of the same size
// (luma clamped to 0..255): a limited-range picture expanded as the tables'
// expansion does, a full-range one copied. For writers of full-range
// formats (JPEG/JFIF).
void copy_i420_to_full_range(const YuvPlanes& in, YuvRange range, uint8_t* y, uint32_t y_stride,
                             uint8_t* u, uint8_t* v, uint32_t uv_stride);

}  // namespace platform::render
