/*
 * Supplies the JPEG bytes of a snapshot, either compressed in memory from a generated pattern or
 * read whole from a file.
 */
#include "tools/devsim/p2p_snapshot_picture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern "C" {
#include <jpeglib.h>
}

namespace devsim {

std::vector<uint8_t> made_up_picture() {
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // Since `out` is null, libjpeg allocates the buffer and may replace it as it grows. The
    // pointer and size are final only after jpeg_finish_compress, and jpeg_destroy_compress does
    // not free the buffer, hence the std::free below.
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(kWidth * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < kWidth; ++x) {
            row[x * 3] = static_cast<uint8_t>(x * 255 / kWidth);
            row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / kHeight);
            // Blue is a checkerboard of 20-pixel squares: x = 25, y = 5 gives 1 + 0, odd, so 200;
            // x = 25, y = 30 gives 1 + 1, even, so 0.
            row[x * 3 + 2] = static_cast<uint8_t>(((x / 20 + y / 20) % 2) * 200);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> picture(out, out + out_size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return picture;
}

std::vector<uint8_t> read_picture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

}  // namespace devsim
