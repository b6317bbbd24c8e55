// CH264Decoder: H.264 access units in, packed YUV 4:2:0 pictures out.
//
// Each `Decode` feeds one access unit to the decoding library, drains every
// picture the library has ready and hands the last one out in a packed
// buffer of the decoder's own (16-byte aligned; Y stride = width, UV stride
// = width / 2), turned or mirrored as the flip mode asks. Field pictures are
// joined into frames (motion-adaptive deinterlacing, or a plain weave for
// fields too small for it); a frame is reported on the second field of a
// pair. The decoder is used by one thread at a time; creation and
// destruction of decoders are serialised process-wide.
#pragma once

#include <cstdint>
#include <memory>

#include "common/decoder/aligned_buffer.h"
#include "common/decoder/decoded_picture.h"
#include "common/decoder/field_deinterlacer.h"
#include "common/decoder/picture_flip.h"
#include "platform/media/h264dec/h264dec.h"

namespace decoder {

// A stream whose parameter sets announce pictures larger than the decoder
// was opened for re-opens it at that size, up to this limit (4K UHD at
// 16:9; larger streams stay refused).
inline constexpr uint32_t kMaxReopenWidth = 4096;
inline constexpr uint32_t kMaxReopenHeight = 2304;

// The decoding library's calls; tests put a scripted library here. A
// library without the two hold calls has its pictures copied by whoever
// keeps them.
struct H264DecoderLibrary {
    Hi264Decoder* (*create)(const Hi264DecAttributes* attributes);
    int32_t (*frame)(Hi264Decoder* decoder, const uint8_t* data, uint32_t length,
                     uint64_t timestamp, Hi264DecPicture* picture, uint32_t flush);
    void (*destroy)(Hi264Decoder* decoder);
    Hi264DecPictureHold* (*hold)(Hi264Decoder* decoder) = nullptr;
    void (*release)(Hi264DecPictureHold* hold) = nullptr;
};

// Keeps a picture's planes valid and unchanged for as long as a copy of it
// lives; the last copy may go on any thread, also after the decoder.
using PictureHold = std::shared_ptr<const void>;

const H264DecoderLibrary& default_h264_library();

class CH264Decoder {
public:
    explicit CH264Decoder(const H264DecoderLibrary& library = default_h264_library());
    virtual ~CH264Decoder();
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    // Starts a library decoder for pictures up to max_width x max_height;
    // false when the library refused (Decode then reports 1 and no picture).
    bool Open(uint32_t max_width, uint32_t max_height);

    // 1 = done (picture->present tells whether a picture came out); 0 = the
    // library reported an error (a picture already drained in this call is
    // still reported). Length 0 flushes. Without a library decoder: 1 and
    // `picture` untouched. `picture` may be null (the unit is decoded and
    // nothing reported).
    int Decode(const uint8_t* data, uint32_t length, DecodedPicture* picture);

    // As Decode, but a frame picture that needs no flip is reported as the
    // library's own planes, without the packed copy: the strides are the
    // library's, and the planes are only to be read and stay valid until
    // the next call or the destruction. Field pictures and flipped pictures
    // come packed as from Decode.
    int DecodeDirect(const uint8_t* data, uint32_t length, DecodedPicture* picture);

    // After DecodeDirect reported the library's own planes: a hold on them,
    // so that another thread can keep reading the picture after this
    // decoder moved on, without a copy. Null when the last call reported no
    // such picture (none, or the packed copy) or the library cannot hold.
    const PictureHold& HeldPicture() const { return held_; }

    // The library's error (HI264DEC_*) when the last Decode or DecodeDirect
    // returned 0, else 0. HI264DEC_UNSUPPORTED_FORMAT: the stream's pictures
    // are of a kind the library does not hand out.
    int32_t LastError() const { return last_error_; }

    // The largest picture the decoder takes now (after any re-open).
    uint32_t MaxWidth() const { return attributes_.max_width_mbs * 16; }
    uint32_t MaxHeight() const { return attributes_.max_height_mbs * 16; }

    // kFlipNone, kFlipHorizontal, kFlipVertical or kFlipBoth; applied to the
    // pictures of the following calls.
    void SetFlipMode(uint32_t mode) { flip_mode_ = mode; }
    uint32_t FlipMode() const { return flip_mode_; }

    bool IsOpen() const { return handle_ != nullptr; }

private:
    void Close();
    bool TakeFrame(const Hi264DecPicture& in, DecodedPicture* out);
    bool TakeField(const Hi264DecPicture& in, DecodedPicture* out);
    void Hold();
    void Weave(const Hi264DecPicture& in, uint8_t* y, uint8_t* u, uint8_t* v);
    void Report(DecodedPicture* out, uint8_t* y, uint8_t* u, uint8_t* v, uint32_t width,
                uint32_t height, uint32_t full_range);
    bool EnsureBuffer(size_t size_bytes);
    void ReopenForLargerStream(const uint8_t* data, uint32_t length);

    uint32_t flip_mode_ = kFlipNone;
    bool direct_ = false;  // inside DecodeDirect
    const H264DecoderLibrary& library_;
    Hi264Decoder* handle_ = nullptr;
    Hi264DecAttributes attributes_{};
    std::unique_ptr<FieldDeinterlacer> deinterlacer_;
    bool deinterlacer_refused_ = false;
    uint32_t last_width_ = 0;
    uint32_t last_height_ = 0;
    AlignedBuffer output_;
    PictureHold held_;  // the last picture DecodeDirect reported as the library's
    int32_t last_error_ = 0;
};

}  // namespace decoder
