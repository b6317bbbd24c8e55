/*
 * Drives the decoding library and turns what it hands out into reported pictures. Decode re-opens
 * the library decoder if the unit announces a larger stream, feeds the unit, then drains until the
 * library wants data, passing pictures to TakeFrame or TakeField; Report flips a packed picture
 * and fills the caller's record. Packed frames and joined fields share output_, so a later one
 * overwrites the one before. last_width_ and last_height_ are updated after the Take call, which
 * compares against them to see whether buffers and deinterlacer still fit.
 */
#include "common/decoder/h264_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/decoder/decoder_library_lock.h"
#include "common/decoder/sps_size.h"

namespace decoder {

namespace {

constexpr H264DecoderLibrary kHi264Library = {Hi264DecCreate, Hi264DecFrame, Hi264DecDestroy,
                                              Hi264DecHoldPicture, Hi264DecReleasePicture};

// Attribute words that the decoding library expects besides the size.
constexpr uint32_t kRefFramesHint = 8;
constexpr uint32_t kOutputFramesHint = 16;
constexpr uint32_t kMacroblockSize = 16;

// Rounds up by testing the remainder, not by adding 15 first, so a value near the 32-bit limit
// cannot wrap. 1366 gives 86.
uint32_t macroblocks(uint32_t pixels) {
    return pixels / kMacroblockSize + (pixels % kMacroblockSize != 0 ? 1 : 0);
}

// width is the number of bytes copied per row and the strides only set the step, so bytes between
// rows are left alone. Weave relies on this to keep the other field's rows.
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

// Keeps a reference, so the table passed in has to outlive the decoder.
CH264Decoder::CH264Decoder(const H264DecoderLibrary& library) : library_(library) {}

CH264Decoder::~CH264Decoder() {
    Close();
}

bool CH264Decoder::Open(uint32_t max_width, uint32_t max_height) {
    // Has to run before the lock below is taken, since Close locks the same non-recursive mutex.
    Close();
    // Whole macroblocks, rounded up: 1080 lines are 68 macroblock rows (the
    // last one partly cropped), and 67 would refuse 1080p.
    attributes_ = {
        0, 0, macroblocks(max_width), macroblocks(max_height), kRefFramesHint, kOutputFramesHint,
        0, 0};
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
    held_.reset();
    deinterlacer_.reset();
    deinterlacer_refused_ = false;
    last_width_ = 0;
    last_height_ = 0;
}

int CH264Decoder::DecodeDirect(const uint8_t* data, uint32_t length, DecodedPicture* picture) {
    direct_ = true;
    const int rc = Decode(data, length, picture);
    direct_ = false;
    return rc;
}

void CH264Decoder::ReopenForLargerStream(const uint8_t* data, uint32_t length) {
    uint32_t width = 0;
    uint32_t height = 0;
    if (!read_sps_picture_size(data, length, &width, &height)) return;
    const uint32_t max_width = MaxWidth();
    const uint32_t max_height = MaxHeight();
    if (width <= max_width && height <= max_height) return;
    if (width > kMaxReopenWidth || height > kMaxReopenHeight) return;
    // The decoding library checks the width rounded up to its row
    // alignment: leave room for it within the limit.
    const uint32_t new_width = std::min(kMaxReopenWidth, std::max(max_width, (width + 63) & ~63u));
    const uint32_t new_height = std::max(max_height, height);
    Open(new_width, new_height);
}

int CH264Decoder::Decode(const uint8_t* data, uint32_t length, DecodedPicture* picture) {
    last_error_ = 0;
    if (!handle_) return 1;
    if (data && length > 0) ReopenForLargerStream(data, length);
    // The re-open may have failed and left no library decoder.
    if (!handle_) return 1;
    DecodedPicture scratch{};
    if (!picture) picture = &scratch;
    held_.reset();
    const uint32_t flush = length == 0 ? 1 : 0;
    Hi264DecPicture out{};
    int32_t rc = library_.frame(handle_, data, length, 0, &out, flush);
    picture->present = 0;
    while (rc != HI264DEC_NEED_DATA) {
        if (rc == HI264DEC_NO_MORE) return 1;
        if (rc != HI264DEC_PICTURE) {
            last_error_ = rc;
            return 0;
        }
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
        // A cleared record keeps the last picture's plane pointers from passing for new ones. The
        // unit is fed once; the drain calls pass no data but repeat the flush flag.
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
    // These planes are only to be read, and a flip works in place, so any flip mode forces the
    // copy below.
    if (direct_ && flip_mode_ == kFlipNone) {
        Hold();
        *out = {1,
                const_cast<uint8_t*>(in.y),
                const_cast<uint8_t*>(in.u),
                const_cast<uint8_t*>(in.v),
                width,
                height,
                in.y_stride,
                in.uv_stride,
                in.full_range};
        return true;
    }
    held_.reset();
    if (width != last_width_ || height != last_height_) output_.reset();
    const size_t luma = static_cast<size_t>(width) * height;
    // Luma plus two quarter-size planes: 1920 x 1080 takes 2073600 + 2 x 518400 = 3110400 bytes,
    // with U at 2073600 and V at 2592000.
    if (!EnsureBuffer(luma + luma / 2)) return false;
    uint8_t* y = output_.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + luma / 4;
    copy_plane(y, width, in.y, in.y_stride, width, height);
    copy_plane(u, width / 2, in.u, in.uv_stride, width / 2, height / 2);
    copy_plane(v, width / 2, in.v, in.uv_stride, width / 2, height / 2);
    Report(out, y, u, v, width, height, in.full_range);
    return true;
}

// Taken while the library's picture is the one its last call handed out:
// the call that drains the next picture lets go of it.
void CH264Decoder::Hold() {
    held_.reset();
    if (!library_.hold || !library_.release) return;
    Hi264DecPictureHold* hold = library_.hold(handle_);
    if (!hold) return;
    auto* release = library_.release;
    // The deleter captures the function pointer and not this, so the last holder can release after
    // the decoder is gone.
    held_ = PictureHold(hold, [release](Hi264DecPictureHold* h) { release(h); });
}

bool CH264Decoder::TakeField(const Hi264DecPicture& in, DecodedPicture* out) {
    const uint32_t width = in.width;
    const uint32_t field_height = in.height;
    held_.reset();
    // The deinterlacer's history and counters are tied to one field size, so a new size starts
    // afresh. While the size stays, output_ keeps the first field's rows for Weave.
    if (width != last_width_ || field_height != last_height_) {
        output_.reset();
        deinterlacer_.reset();
        deinterlacer_refused_ = false;
    }
    const size_t luma = static_cast<size_t>(width) * field_height;
    // A field of L luma samples yields a frame with 2L luma and L chroma samples, 3L in all: 1920
    // x 540 needs 3110400 bytes.
    if (!EnsureBuffer(luma * 3)) return false;
    if (!deinterlacer_ && !deinterlacer_refused_) {
        deinterlacer_ = FieldDeinterlacer::Create(width, field_height, in.y_stride, in.uv_stride,
                                                  width, width / 2);
        // Remembers the refusal so that Create is not tried again for every field; a new size or
        // Close clears it.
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
    // Until the second field arrives the frame is incomplete, and the caller's record stays as it
    // was.
    if (in.structure != HI264DEC_SECOND_FIELD) return false;
    Report(out, y, u, v, width, 2 * field_height, in.full_range);
    return true;
}

// Fields too small to deinterlace are interleaved as they are: the first
// field on the even rows, the second on the odd rows.
void CH264Decoder::Weave(const Hi264DecPicture& in, uint8_t* y, uint8_t* u, uint8_t* v) {
    const uint32_t parity = in.structure == HI264DEC_SECOND_FIELD ? 1 : 0;
    const uint32_t width = in.width;
    const uint32_t chroma_width = width / 2;
    // Doubling the output stride skips the other field's rows: with parity 1, input row r lands on
    // row 2r + 1.
    copy_plane(y + static_cast<size_t>(parity) * width, 2 * width, in.y, in.y_stride, width,
               in.height);
    copy_plane(u + static_cast<size_t>(parity) * chroma_width, 2 * chroma_width, in.u, in.uv_stride,
               chroma_width, in.height / 2);
    copy_plane(v + static_cast<size_t>(parity) * chroma_width, 2 * chroma_width, in.v, in.uv_stride,
               chroma_width, in.height / 2);
}

void CH264Decoder::Report(DecodedPicture* out, uint8_t* y, uint8_t* u, uint8_t* v, uint32_t width,
                          uint32_t height, uint32_t full_range) {
    // Flips output_ in place once the frame is complete. The deinterlacer keeps its own unflipped
    // history, so this does not disturb the next frame's interpolation.
    flip_picture({y, u, v, width, height, width, width / 2}, flip_mode_);
    *out = {1, y, u, v, width, height, width, width / 2, full_range};
}

}  // namespace decoder
