// H.264 decoder library: one access unit in, planar YUV 4:2:0 pictures out.
//
// The camera network library's decoder wrapper and the video control call
// these three functions. This implementation sits on libavcodec's H.264
// decoder, tuned for many decoders at once: each decoder decodes on the
// calling thread (no threads of its own) and hands a picture out as soon as
// the stream's reordering allows.
//
// Contract of `Hi264DecFrame` (one decoder is used by one thread at a time):
// - data != null, length > 0: the bytes are one access unit in Annex-B form
//   (start codes, parameter sets and slices); the call decodes it and hands
//   out the oldest picture that is ready.
// - length == 0, flush == 0: hands out the next ready picture, if any.
// - length == 0, flush == 1: end of stream: every picture still held back for
//   reordering comes out, one per call, then HI264DEC_NO_MORE; after that the
//   decoder takes a new stream (it needs a key frame again).
// Results: HI264DEC_PICTURE when `picture` was filled (its planes stay valid
// until the next call on this decoder or its destruction, or, held with
// Hi264DecHoldPicture, until the hold is released), HI264DEC_NEED_DATA
// when no picture is ready, HI264DEC_NO_MORE at the end of a flush, any other
// value on error. After a stream error, pictures that may depend on the
// damaged data are not handed out until the next key picture, and the next
// unit that brings parameter sets with an IDR picture starts the decoder
// afresh. Pictures wider or taller than the size given at creation are
// errors and never handed out; so are pictures other than 8-bit 4:2:0,
// reported apart (HI264DEC_UNSUPPORTED_FORMAT) because no later unit of the
// same stream will do better.
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define HI264DEC_API __attribute__((visibility("default")))
#else
#define HI264DEC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HI264DEC_PICTURE = 0,
    HI264DEC_NEED_DATA = -1,
    HI264DEC_NO_MORE = -2,
    HI264DEC_STREAM_ERROR = -3,       // damaged access unit
    HI264DEC_BAD_ARGUMENT = -4,       // null handle, record or data
    HI264DEC_PICTURE_TOO_LARGE = -5,  // the stream exceeds the size given at creation
    HI264DEC_UNSUPPORTED_FORMAT = -6  // 4:2:2, 4:4:4, monochrome or more than 8 bits
};

// Values of Hi264DecPicture.structure.
enum { HI264DEC_FRAME = 0, HI264DEC_FIRST_FIELD = 1, HI264DEC_SECOND_FIELD = 2 };

// Creation attributes: eight 32-bit words.
typedef struct Hi264DecAttributes {
    uint32_t reserved0;           // 0
    uint32_t reserved1;           // 0
    uint32_t max_width_mbs;       // largest picture width in 16-pixel macroblocks
    uint32_t max_height_mbs;      // largest picture height in 16-pixel macroblocks
    uint32_t ref_frames_hint;     // advisory; libavcodec sizes its own picture pool
    uint32_t output_frames_hint;  // advisory, as above
    uint32_t reserved6;           // 0
    uint32_t reserved7;           // 0
} Hi264DecAttributes;

// One decoded picture. Width and height are the picture's (of one field for
// field pictures); the chroma planes are width / 2 x height / 2.
typedef struct Hi264DecPicture {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    uint32_t width;
    uint32_t height;
    uint32_t y_stride;
    uint32_t uv_stride;
    uint32_t structure;  // HI264DEC_FRAME, HI264DEC_FIRST_FIELD or HI264DEC_SECOND_FIELD
    // 1 when the samples use the full 0..255 range (the stream's
    // video_full_range_flag); 0 for the limited range (Y 16..235, chroma
    // 16..240), which a stream that says nothing uses.
    uint32_t full_range;
} Hi264DecPicture;

typedef struct Hi264Decoder Hi264Decoder;

// A reference to a picture's planes that outlives the call that handed it
// out: the decoder never writes into a held picture, and the planes stay
// valid until the hold is released (from any thread, also after the
// decoder's destruction).
typedef struct Hi264DecPictureHold Hi264DecPictureHold;

// Null when the attributes are unusable (no size) or the decoder cannot start.
HI264DEC_API Hi264Decoder* Hi264DecCreate(const Hi264DecAttributes* attributes);

// `timestamp` is accepted for the caller's bookkeeping and not interpreted.
HI264DEC_API int32_t Hi264DecFrame(Hi264Decoder* decoder, const uint8_t* data, uint32_t length,
                                   uint64_t timestamp, Hi264DecPicture* picture, uint32_t flush);

// Null is accepted.
HI264DEC_API void Hi264DecDestroy(Hi264Decoder* decoder);

// Holds the picture the last `Hi264DecFrame` call handed out (the planes of
// its record, unchanged). Null when that call handed out none, or without
// memory.
HI264DEC_API Hi264DecPictureHold* Hi264DecHoldPicture(Hi264Decoder* decoder);

// Null is accepted.
HI264DEC_API void Hi264DecReleasePicture(Hi264DecPictureHold* hold);

#ifdef __cplusplus
}
#endif
