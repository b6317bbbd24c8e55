// The Windows bitmap file images inside a skin's BMP sections, read by our
// own parser: every size is checked against the stream and against named
// limits before anything is allocated or copied.
#pragma once

#include <QImage>
#include <cstdint>

#include "glimra/byte_reader.h"

namespace glimra {

// Largest width or height of a skin bitmap.
inline constexpr int32_t kMaxBitmapSide = 16384;
// Largest pixel data of one skin bitmap.
inline constexpr int64_t kMaxBitmapPixelBytes = 256LL * 1024 * 1024;

enum class DibStatus {
    ok,
    malformed,  // the declared bytes were consumed (as far as they could be known); no image
    truncated,  // the stream ended inside the section
};

// Reads a BITMAPFILEHEADER, its info header and colour table, and the pixel
// data from `in` into an RGB32 image (bottom-up rows, BI_RGB or BI_BITFIELDS,
// 1, 4, 8, 16, 24 or 32 bits per pixel). Pixel data is `biSizeImage` bytes,
// or the rows' padded size when that is 0; at most what the image holds is
// copied, and rows the data does not reach stay black.
DibStatus read_dib(ByteReader& in, QImage& image);

}  // namespace glimra
