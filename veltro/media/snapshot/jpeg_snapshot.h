// JPEG snapshots and thumbnails: one decoded YUV 4:2:0 picture written as a
// baseline JPEG through libjpeg's raw-data interface (Y sampled 2x2, Cb and
// Cr 1x1, fast integer DCT), in bands of 16 picture rows, without a colour
// conversion.
//
// The planes are read in place. Each call reads exactly the picture: rows
// 0..height-1 of the Y plane and rows 0..(height+1)/2-1 of the chroma planes,
// `width` and (width+1)/2 bytes of each row. The last band of a picture whose
// height is not a multiple of 16 repeats the last row; a width that is not a
// multiple of 16 is widened row by row in a scratch row that repeats the last
// sample. So 1920x1080 (the last band holds 8 rows) never reads past the
// picture.
//
// Safe to call from any thread; calls share nothing.
#pragma once

#include <cstdint>
#include <cstdio>

namespace veltro {

// The quality of pane snapshots and device thumbnails.
inline constexpr int32_t kSnapshotJpegQuality = 75;
// The largest side libjpeg writes.
inline constexpr int32_t kMaxJpegSide = 65500;

// Result codes (0 = written).
enum JpegResult : int32_t {
    kJpegOk = 0,
    kJpegBadArgument = -1,  // null plane or path, size out of range, stride below the width
    kJpegOpenFailed = -2,   // the file cannot be created
    kJpegWriteFailed = -3,  // libjpeg or the file refused the data
};

// Writes the picture to the file at `path` (created or replaced). On a
// failure no file is left behind.
int32_t SaveYuv420AsJpeg(const uint8_t* y, int32_t y_stride, const uint8_t* u, int32_t u_stride,
                         const uint8_t* v, int32_t v_stride, int32_t width, int32_t height,
                         const char* path, int32_t quality = kSnapshotJpegQuality);

// Writes the picture into `file`, which the caller opened for binary writing
// and closes.
int32_t SaveYuv420AsJpeg(FILE* file, const uint8_t* y, int32_t y_stride, const uint8_t* u,
                         int32_t u_stride, const uint8_t* v, int32_t v_stride, int32_t width,
                         int32_t height, int32_t quality = kSnapshotJpegQuality);

// The picture as one I420 block (Y rows of `width` bytes, then U, then V,
// each of (width+1)/2 x (height+1)/2), into `file` as above.
int32_t SaveYuv420AsJpeg(FILE* file, const uint8_t* base, int32_t width, int32_t height,
                         int32_t quality = kSnapshotJpegQuality);

}  // namespace veltro
