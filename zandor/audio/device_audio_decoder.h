// The library's audio decoder: device audio frames (G.711 A-law or mu-law,
// IMA ADPCM) to 16-bit PCM, behind ZKM_CreateHisiAudioCodec and
// ZKM_DecodeAudio.
//
// Frames of 324 or 484 bytes that carry the voice kit's header are decoded
// from behind it. IMA ADPCM state persists from frame to frame in the decoder
// object (never across objects). An empty frame decodes to nothing.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "platform/media/voice/ima_adpcm.h"

namespace zandor {

struct DeviceAudioDecoder {
    // First member: the exported handle is the address of this word, which
    // callers may set to choose the codec (2, 51 or 53).
    uint32_t codec_id = 2;
    platform::voice::ImaState ima;
};
static_assert(std::is_standard_layout_v<DeviceAudioDecoder>);

// Decodes one frame into at most `pcm_capacity_bytes` bytes (whole samples)
// of `pcm`; returns the bytes written. Unknown codecs and IMA ADPCM frames
// shorter than 4 bytes give 0.
uint32_t DecodeDeviceAudio(DeviceAudioDecoder& decoder, std::span<const uint8_t> frame,
                           int16_t* pcm, uint32_t pcm_capacity_bytes);

}  // namespace zandor
