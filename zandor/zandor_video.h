// The camera network library's H.264 decoder exports.
//
// ZKM_CreateVideoDec makes a decoder for pictures up to the given size; it
// returns a decoder even when the decoding library refused to start one
// (such a decoder decodes nothing and reports success). ZKM_DecodeVideo
// feeds one access unit (length 0 flushes the pictures held back for
// reordering) and fills `picture` with the last picture it produced: 1 =
// done, with or without a picture; 0 = the unit could not be decoded (a
// picture produced before the failure is still reported). The planes point
// into the decoder and stay valid until its next decode or its destruction.
// One decoder is used by one thread at a time.
#pragma once

#include <stdint.h>

#include "zandor/zandor_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DecodedPicture {
    uint32_t present;  // 1 when a picture was produced
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    uint32_t width;
    uint32_t height;
    uint32_t y_stride;   // = width
    uint32_t uv_stride;  // = width / 2
} DecodedPicture;

ZANDOR_API void* ZKM_CreateVideoDec(uint32_t max_width, uint32_t max_height);
ZANDOR_API int ZKM_DecodeVideo(void* decoder, const uint8_t* data, uint32_t length,
                               DecodedPicture* picture);
ZANDOR_API void ZKM_DestroyVideoDec(void* decoder);

#ifdef __cplusplus
}
#endif
