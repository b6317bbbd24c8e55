#include "veltro/media/snapshot/jpeg_snapshot.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace veltro {
namespace {

// Luma rows per band: one row of 2x2-sampled MCUs.
constexpr int kBandRows = 16;
constexpr int kChromaBandRows = kBandRows / 2;

struct Planes {
    const uint8_t* y;
    int32_t y_stride;
    const uint8_t* u;
    int32_t u_stride;
    const uint8_t* v;
    int32_t v_stride;
    int32_t width;
    int32_t height;
};

int32_t chroma_size(int32_t luma) {
    return (luma + 1) / 2;
}

bool valid(const Planes& p, int32_t quality) {
    if (p.y == nullptr || p.u == nullptr || p.v == nullptr) return false;
    if (p.width <= 0 || p.height <= 0 || p.width > kMaxJpegSide || p.height > kMaxJpegSide) {
        return false;
    }
    if (quality < 1 || quality > 100) return false;
    const int32_t cw = chroma_size(p.width);
    return p.y_stride >= p.width && p.u_stride >= cw && p.v_stride >= cw;
}

// libjpeg reports a failure by calling error_exit, which must not return:
// it jumps back to the one frame below that set the jump buffer.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(errors->jump, 1);
}

void silence_jpeg_message(j_common_ptr, int) {}

// Row pointers of one band. Rows below the picture repeat its last row. For
// a width that is not a multiple of 16, libjpeg reads whole 8-sample blocks
// past the row's end, so each row is copied into a scratch row widened by
// repeating its last sample.
class BandRows {
public:
    explicit BandRows(const Planes& p)
        : p_(p),
          chroma_width_(chroma_size(p.width)),
          chroma_height_(chroma_size(p.height)),
          padded_width_((p.width + kBandRows - 1) / kBandRows * kBandRows),
          widen_(p.width % kBandRows != 0) {
        if (widen_) {
            y_scratch_.resize(static_cast<size_t>(padded_width_) * kBandRows);
            u_scratch_.resize(static_cast<size_t>(padded_width_ / 2) * kChromaBandRows);
            v_scratch_.resize(static_cast<size_t>(padded_width_ / 2) * kChromaBandRows);
        }
    }

    // Fills the pointers of the band that starts at luma row `top`.
    void point_at(int32_t top) {
        for (int i = 0; i < kBandRows; ++i) {
            const int32_t row = std::min(top + i, p_.height - 1);
            y_rows_[i] = row_of(p_.y, p_.y_stride, row, p_.width, y_scratch_, padded_width_, i);
        }
        for (int i = 0; i < kChromaBandRows; ++i) {
            const int32_t row = std::min(top / 2 + i, chroma_height_ - 1);
            u_rows_[i] =
                row_of(p_.u, p_.u_stride, row, chroma_width_, u_scratch_, padded_width_ / 2, i);
            v_rows_[i] =
                row_of(p_.v, p_.v_stride, row, chroma_width_, v_scratch_, padded_width_ / 2, i);
        }
    }

    JSAMPARRAY* planes() { return planes_; }

private:
    JSAMPROW row_of(const uint8_t* plane, int32_t stride, int32_t row, int32_t width,
                    std::vector<uint8_t>& scratch, int32_t padded, int slot) const {
        const uint8_t* src = plane + static_cast<size_t>(row) * static_cast<size_t>(stride);
        if (!widen_) return const_cast<JSAMPROW>(src);
        uint8_t* dst = scratch.data() + static_cast<size_t>(slot) * static_cast<size_t>(padded);
        std::copy(src, src + width, dst);
        std::fill(dst + width, dst + padded, src[width - 1]);
        return dst;
    }

    const Planes p_;
    const int32_t chroma_width_;
    const int32_t chroma_height_;
    const int32_t padded_width_;
    const bool widen_;
    std::vector<uint8_t> y_scratch_, u_scratch_, v_scratch_;
    JSAMPROW y_rows_[kBandRows] = {};
    JSAMPROW u_rows_[kChromaBandRows] = {};
    JSAMPROW v_rows_[kChromaBandRows] = {};
    JSAMPARRAY planes_[3] = {y_rows_, u_rows_, v_rows_};
};

// Nothing with a destructor may be created between setjmp and the calls
// into libjpeg that can jump back to it.
int32_t compress(FILE* file, const Planes& p, int32_t quality, BandRows& bands) {
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_jpeg_error;
    errors.base.emit_message = silence_jpeg_message;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return kJpegWriteFailed;
    }
    jpeg_create_compress(&cinfo);
    cinfo.image_width = static_cast<JDIMENSION>(p.width);
    cinfo.image_height = static_cast<JDIMENSION>(p.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    cinfo.raw_data_in = TRUE;
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_IFAST;
    jpeg_stdio_dest(&cinfo, file);
    jpeg_start_compress(&cinfo, TRUE);
    for (int32_t top = 0; top < p.height; top += kBandRows) {
        bands.point_at(top);
        jpeg_write_raw_data(&cinfo, bands.planes(), kBandRows);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fflush(file) == 0 && std::ferror(file) == 0 ? kJpegOk : kJpegWriteFailed;
}

int32_t save(FILE* file, const Planes& p, int32_t quality) {
    if (file == nullptr || !valid(p, quality)) return kJpegBadArgument;
    BandRows bands(p);
    return compress(file, p, quality, bands);
}

}  // namespace

int32_t SaveYuv420AsJpeg(FILE* file, const uint8_t* y, int32_t y_stride, const uint8_t* u,
                         int32_t u_stride, const uint8_t* v, int32_t v_stride, int32_t width,
                         int32_t height, int32_t quality) {
    return save(file, Planes{y, y_stride, u, u_stride, v, v_stride, width, height}, quality);
}

int32_t SaveYuv420AsJpeg(const uint8_t* y, int32_t y_stride, const uint8_t* u, int32_t u_stride,
                         const uint8_t* v, int32_t v_stride, int32_t width, int32_t height,
                         const char* path, int32_t quality) {
    const Planes p{y, y_stride, u, u_stride, v, v_stride, width, height};
    if (path == nullptr || !valid(p, quality)) return kJpegBadArgument;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return kJpegOpenFailed;
    int32_t result = save(file, p, quality);
    if (std::fclose(file) != 0 && result == kJpegOk) result = kJpegWriteFailed;
    // Only a file of our own making goes: the path may name a device.
    struct stat info {};
    if (result != kJpegOk && ::lstat(path, &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path);
    return result;
}

int32_t SaveYuv420AsJpeg(FILE* file, const uint8_t* base, int32_t width, int32_t height,
                         int32_t quality) {
    if (base == nullptr || width <= 0 || height <= 0 || width > kMaxJpegSide ||
        height > kMaxJpegSide) {
        return kJpegBadArgument;
    }
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int32_t cw = chroma_size(width);
    const size_t chroma = static_cast<size_t>(cw) * static_cast<size_t>(chroma_size(height));
    const uint8_t* u = base + luma;
    const uint8_t* v = u + chroma;
    return SaveYuv420AsJpeg(file, base, width, u, cw, v, cw, width, height, quality);
}

}  // namespace veltro
