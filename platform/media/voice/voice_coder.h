// One encoder or decoder of one voice stream, for any codec of the kit:
// G.711 A-law (2), mu-law (51), IMA ADPCM (53) and G.726 (55 to 58). Coded
// data come in groups (see `voice_group`); IMA ADPCM and G.726 carry their
// state from call to call until the next reset. Trivially copyable, so the
// kit can keep it in caller-provided storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/media/voice/codec_id.h"
#include "platform/media/voice/g726.h"
#include "platform/media/voice/ima_adpcm.h"

namespace platform::voice {

struct VoiceCoder {
    CodecId codec = CodecId::kNone;
    ImaState ima;
    G726State g726;
};
static_assert(std::is_trivially_copyable_v<VoiceCoder>);

// The smallest whole unit of coded data that keeps frame payloads whole
// 16-bit words: 2 samples in 2 bytes (G.711), 4 in 2 (IMA ADPCM), one
// 32-bit word of codes (G.726).
struct VoiceGroup {
    size_t samples = 0;
    size_t bytes = 0;
};

// Nothing (a zero group) for codecs the kit does not code.
VoiceGroup voice_group(CodecId codec);
bool voice_codec_supported(CodecId codec);

// The samples that `bytes` coded bytes decode to.
size_t voice_decoded_samples(CodecId codec, size_t bytes);

// Clears the state for `codec`; false for a codec the kit does not code.
bool voice_coder_reset(VoiceCoder& coder, CodecId codec);

// Encodes whole groups of `count` samples into at most `capacity` bytes;
// returns the bytes written.
size_t voice_encode(VoiceCoder& coder, const int16_t* samples, size_t count, uint8_t* out,
                    size_t capacity);

// Decodes `bytes` bytes into at most `capacity` samples; returns the samples
// written.
size_t voice_decode(VoiceCoder& coder, const uint8_t* data, size_t bytes, int16_t* out,
                    size_t capacity);

}  // namespace platform::voice
