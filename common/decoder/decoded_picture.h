// One decoded picture as CH264Decoder reports it: packed YUV 4:2:0 planes in
// the decoder's own buffer, valid until its next decode or its destruction.
// A plain record: value-initialise it (`DecodedPicture p{}`) to zero it.
#pragma once

#include <cstdint>

namespace decoder {

struct DecodedPicture {
    uint32_t present;  // 1 when a picture was produced
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    uint32_t width;
    uint32_t height;
    uint32_t y_stride;   // = width
    uint32_t uv_stride;  // = width / 2
    // 1: the samples use the full 0..255 range; 0: the limited range (Y
    // 16..235, chroma 16..240), the range of a stream that does not say.
    uint32_t full_range;
};

}  // namespace decoder
