// The exported C face of CH264Decoder.
#include <new>

#include "zandor/decoder/h264_decoder.h"
#include "zandor/decoder/video_decoder_api.h"

extern "C" {

void* ZKM_CreateVideoDec(uint32_t max_width, uint32_t max_height) {
    auto* decoder = new (std::nothrow) zandor::CH264Decoder();
    if (decoder) decoder->Open(max_width, max_height);
    return decoder;
}

int ZKM_DecodeVideo(void* decoder, const uint8_t* data, uint32_t length, DecodedPicture* picture) {
    if (!decoder) return 0;
    return static_cast<zandor::CH264Decoder*>(decoder)->Decode(data, length, picture);
}

void ZKM_DestroyVideoDec(void* decoder) {
    delete static_cast<zandor::CH264Decoder*>(decoder);
}

}  // extern "C"
