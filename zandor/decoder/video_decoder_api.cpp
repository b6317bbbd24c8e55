// The exported C face of CH264Decoder.
#include <new>

#include "common/decoder/h264_decoder.h"
#include "zandor/zandor_video.h"

extern "C" {

void* ZKM_CreateVideoDec(uint32_t max_width, uint32_t max_height) {
    auto* made = new (std::nothrow) decoder::CH264Decoder();
    if (made) made->Open(max_width, max_height);
    return made;
}

int ZKM_DecodeVideo(void* handle, const uint8_t* data, uint32_t length, DecodedPicture* picture) {
    if (!handle) return 0;
    // The wrapper's own record, copied both ways so that a call that leaves
    // the picture untouched still does.
    decoder::DecodedPicture decoded{};
    if (picture) {
        decoded = {picture->present,  picture->y,         picture->u,
                   picture->v,        picture->width,     picture->height,
                   picture->y_stride, picture->uv_stride, 0};
    }
    const int result = static_cast<decoder::CH264Decoder*>(handle)->Decode(
        data, length, picture ? &decoded : nullptr);
    if (picture) {
        *picture = {decoded.present, decoded.y,      decoded.u,        decoded.v,
                    decoded.width,   decoded.height, decoded.y_stride, decoded.uv_stride};
    }
    return result;
}

void ZKM_DestroyVideoDec(void* handle) {
    delete static_cast<decoder::CH264Decoder*>(handle);
}

}  // extern "C"
