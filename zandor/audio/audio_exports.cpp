/*
 * Offers the device audio decoder to C callers behind a plain uint32_t pointer. Create hands out
 * the handle, decode uses it and destroy frees it, once. The packer calls hold no state and answer
 * null or 0.
 */
#include <new>

#include "zandor/zandor_audio.h"
#include "zandor/audio/device_audio_decoder.h"

namespace {

zandor::DeviceAudioDecoder* decoder_of(uint32_t* codec) {
    // The handle is the address of the decoder's first member.
    return reinterpret_cast<zandor::DeviceAudioDecoder*>(codec);
}

}  // namespace

extern "C" {

uint32_t* ZKM_CreateHisiAudioCodec(void) {
    // A failed allocation gives null here, not an exception crossing into C.
    auto* decoder = new (std::nothrow) zandor::DeviceAudioDecoder();
    return decoder == nullptr ? nullptr : &decoder->codec_id;
}

void ZKM_DestroyHisiAudioCodec(uint32_t* codec) {
    // A null handle stays null through the cast, and delete ignores it.
    delete decoder_of(codec);
}

int32_t ZKM_DecodeAudio(uint32_t* codec, const uint8_t* data, uint32_t length, int16_t* pcm,
                        uint32_t pcm_capacity_bytes, uint32_t* pcm_bytes) {
    // Returning 0 means refused arguments and leaves pcm_bytes untouched. Empty input is accepted:
    // it returns 1 with 0 bytes.
    if (codec == nullptr || pcm_bytes == nullptr) return 0;
    if ((data == nullptr && length != 0) || (pcm == nullptr && pcm_capacity_bytes != 0)) {
        return 0;
    }
    *pcm_bytes = length == 0 || pcm == nullptr
                     ? 0
                     : zandor::DecodeDeviceAudio(*decoder_of(codec), {data, length}, pcm,
                                                 pcm_capacity_bytes);
    return 1;
}

void* ZKM_AudioPackerCreate(void) {
    return nullptr;
}
int32_t ZKM_AudioPackerAddTarget(void*, void*) {
    return 0;
}
int32_t ZKM_AudioPackerIsTarget(void*, void*) {
    return 0;
}
int32_t ZKM_AudioPackerRemoveTarget(void*, void*) {
    return 0;
}
int32_t ZKM_AudioPackerEncodeAndSend(void*, const void*, uint32_t) {
    return 0;
}
void ZKM_AudioPackerDestroy(void*) {}
int32_t ZK_PackAudioAndSend(void*, const void*, uint32_t) {
    return 0;
}

}  // extern "C"
