// One decoded picture as CH264Decoder reports it: packed YUV 4:2:0 planes in
// the decoder's own buffer, valid until its next decode or its destruction.
#pragma once

#include <cstdint>

namespace decoder {

struct DecodedPicture {
    uint32_t present = 0;  // 1 when a picture was produced
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t y_stride = 0;   // = width
    uint32_t uv_stride = 0;  // = width / 2
};

}  // namespace decoder
