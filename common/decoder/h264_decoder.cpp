#include "common/decoder/h264_decoder.h"

#include <cstring>
#include <mutex>

#include "common/decoder/decoder_library_lock.h"

namespace decoder {

namespace {

constexpr H264DecoderLibrary kHi264Library = {Hi264DecCreate, Hi264DecFrame, Hi264DecDestroy};

// Attribute words that the decoding library expects besides the size.
constexpr uint32_t kRefFramesHint = 8;
constexpr uint32_t kOutputFramesHint = 16;

void copy_plane(uint8_t* dst, uint32_t dst_stride, const uint8_t* src, uint32_t src_stride,
                uint32_t width, uint32_t rows) {
    for (uint32_t row = 0; row < rows; ++row) {
        std::memcpy(dst + static_cast<size_t>(row) * dst_stride,
                    src + static_cast<size_t>(row) * src_stride, width);
    }
}

// A picture record the library filled is trusted only as far as its
// strides cover its width.
bool plausible(const Hi264DecPicture& p) {
    return p.y && p.width > 0 && p.height > 0 && p.y_stride >= p.width &&
           p.uv_stride >= p.width / 2;
}

}  // namespace

const H264DecoderLibrary& default_h264_library() {
    return kHi264Library;
}

CH264Decoder::CH264Decoder(const H264DecoderLibrary& library) : library_(library) {}

CH264Decoder::~CH264Decoder() {
    Close();
}

bool CH264Decoder::Open(uint32_t max_width, uint32_t max_height) {
    Close();
    attributes_ = {0, 0, max_width / 16, max_height / 16, kRefFramesHint, kOutputFramesHint, 0, 0};
    std::lock_guard<std::mutex> lock(decoder_library_lock());
    handle_ = library_.create(&attributes_);
    return handle_ != nullptr;
}

void CH264Decoder::Close() {
    if (handle_) {
        std::lock_guard<std::mutex> lock(decoder_library_lock());
        library_.destroy(handle_);
        handle_ = nullptr;
    }
    output_.reset();
    deinterlacer_.reset();
    deinterlacer_refused_ = false;
    last_width_ = 0;
    last_height_ = 0;
}

int CH264Decoder::Decode(const uint8_t* data, uint32_t length, DecodedPicture* picture) {
    if (!handle_) return 1;
    DecodedPicture scratch{};
    if (!picture) picture = &scratch;
    const uint32_t flush = length == 0 ? 1 : 0;
    Hi264DecPicture out{};
    int32_t rc = library_.frame(handle_, data, length, 0, &out, flush);
    picture->present = 0;
    while (rc != HI264DEC_NEED_DATA) {
        if (rc == HI264DEC_NO_MORE) return 1;
        if (rc != HI264DEC_PICTURE) return 0;
        // Each drained picture replaces the previous one: the caller gets
        // the last picture of the call.
        if (out.u && out.v && plausible(out)) {
            if (out.structure == HI264DEC_FRAME) {
                TakeFrame(out, picture);
            } else if (out.structure == HI264DEC_FIRST_FIELD ||
                       out.structure == HI264DEC_SECOND_FIELD) {
                TakeField(out, picture);
            }
            last_width_ = out.width;
            last_height_ = out.height;
        }
        out = {};
        rc = library_.frame(handle_, nullptr, 0, 0, &out, flush);
    }
    return 1;
}

bool CH264Decoder::EnsureBuffer(size_t size_bytes) {
    // Frames and fields of one size need different amounts, so the size is
    // checked, not only the picture geometry.
    if (output_ && output_.size() >= size_bytes) return true;
    output_ = AlignedBuffer(size_bytes);
    return static_cast<bool>(output_);
}

bool CH264Decoder::TakeFrame(const Hi264DecPicture& in, DecodedPicture* out) {
    const uint32_t width = in.width;
    const uint32_t height = in.height;
    if (width != last_width_ || height != last_height_) output_.reset();
    const size_t luma = static_cast<size_t>(width) * height;
    if (!EnsureBuffer(luma + luma / 2)) return false;
    uint8_t* y = output_.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + luma / 4;
    copy_plane(y, width, in.y, in.y_stride, width, height);
    copy_plane(u, width / 2, in.u, in.uv_stride, width / 2, height / 2);
    copy_plane(v, width / 2, in.v, in.uv_stride, width / 2, height / 2);
    Report(out, y, u, v, width, height);
    return true;
}

bool CH264Decoder::TakeField(const Hi264DecPicture& in, DecodedPicture* out) {
    const uint32_t width = in.width;
    const uint32_t field_height = in.height;
    if (width != last_width_ || field_height != last_height_) {
        output_.reset();
        deinterlacer_.reset();
        deinterlacer_refused_ = false;
    }
    const size_t luma = static_cast<size_t>(width) * field_height;
    if (!EnsureBuffer(luma * 3)) return false;
    if (!deinterlacer_ && !deinterlacer_refused_) {
        deinterlacer_ = FieldDeinterlacer::Create(width, field_height, in.y_stride, in.uv_stride,
                                                  width, width / 2);
        deinterlacer_refused_ = !deinterlacer_;
    }
    uint8_t* y = output_.data();
    uint8_t* u = y + 2 * luma;
    uint8_t* v = u + luma / 2;
    if (deinterlacer_) {
        deinterlacer_->Process({in.y, in.u, in.v, in.y_stride, in.uv_stride}, in.structure,
                               {y, u, v});
    } else {
        Weave(in, y, u, v);
    }
    if (in.structure != HI264DEC_SECOND_FIELD) return false;
    Report(out, y, u, v, width, 2 * field_height);
    return true;
}

// Fields too small to deinterlace are interleaved as they are: the first
// field on the even rows, the second on the odd rows.
void CH264Decoder::Weave(const Hi264DecPicture& in, uint8_t* y, uint8_t* u, uint8_t* v) {
    const uint32_t parity = in.structure == HI264DEC_SECOND_FIELD ? 1 : 0;
    const uint32_t width = in.width;
    const uint32_t chroma_width = width / 2;
    copy_plane(y + static_cast<size_t>(parity) * width, 2 * width, in.y, in.y_stride, width,
               in.height);
    copy_plane(u + static_cast<size_t>(parity) * chroma_width, 2 * chroma_width, in.u, in.uv_stride,
               chroma_width, in.height / 2);
    copy_plane(v + static_cast<size_t>(parity) * chroma_width, 2 * chroma_width, in.v, in.uv_stride,
               chroma_width, in.height / 2);
}

void CH264Decoder::Report(DecodedPicture* out, uint8_t* y, uint8_t* u, uint8_t* v, uint32_t width,
                          uint32_t height) {
    flip_picture({y, u, v, width, height, width, width / 2}, flip_mode_);
    *out = {1, y, u, v, width, height, width, width / 2};
}

}  // namespace decoder
