/*
 * Routes one voice stream to the G.711, IMA ADPCM or G.726 routines by the codec stored in its
 * coder. `voice_coder_reset` comes first: it picks the codec and prepares the state that later
 * encode and decode calls carry on. The group sizes decide both which codecs are supported and how
 * much input an encode call takes.
 */
#include "platform/media/voice/voice_coder.h"

#include <algorithm>

#include "platform/media/voice/g711.h"

namespace platform::voice {

VoiceGroup voice_group(CodecId codec) {
    switch (codec) {
        case CodecId::kG711ALaw:
        case CodecId::kG711MuLaw:
            return {2, 2};
        case CodecId::kImaAdpcm:
            return {4, 2};
        default:
            break;
    }
    if (auto rate = g726_rate_of(codec)) {
        return {static_cast<size_t>(g726_codes_per_word(*rate)), 4};
    }
    return {};
}

bool voice_codec_supported(CodecId codec) {
    return voice_group(codec).samples != 0;
}

size_t voice_decoded_samples(CodecId codec, size_t bytes) {
    switch (codec) {
        case CodecId::kG711ALaw:
        case CodecId::kG711MuLaw:
            return bytes;
        case CodecId::kImaAdpcm:
            return bytes * 2;
        default:
            break;
    }
    if (auto rate = g726_rate_of(codec)) {
        const int bits = g726_bits_per_code(*rate);
        // Codes that fill a byte evenly count per byte: 10 bytes of 4-bit codes are 20 samples.
        // Other widths count only whole 32-bit words, so 10 bytes count as two words and the last
        // 2 bytes add nothing.
        if (8 % bits == 0) return bytes * static_cast<size_t>(8 / bits);
        return bytes / 4 * static_cast<size_t>(g726_codes_per_word(*rate));
    }
    return 0;
}

bool voice_coder_reset(VoiceCoder& coder, CodecId codec) {
    // Cleared before the check, so a refused codec leaves the coder at kNone, not at its former
    // codec.
    coder = VoiceCoder{};
    if (!voice_codec_supported(codec)) return false;
    coder.codec = codec;
    if (auto rate = g726_rate_of(codec)) g726_reset(coder.g726, *rate);
    return true;
}

size_t voice_encode(VoiceCoder& coder, const int16_t* samples, size_t count, uint8_t* out,
                    size_t capacity) {
    const VoiceGroup group = voice_group(coder.codec);
    // Guards the divisions below and keeps unsupported codecs out of the G.726 default case.
    if (group.samples == 0) return 0;
    // The scarcer of input and room decides: 10 IMA samples with 5 bytes of room give min(2, 2)
    // groups, so 8 samples become 4 bytes and 2 samples stay unencoded.
    const size_t groups = std::min(count / group.samples, capacity / group.bytes);
    const size_t n = groups * group.samples;
    switch (coder.codec) {
        case CodecId::kG711ALaw:
            alaw_encode(samples, n, out);
            return n;
        case CodecId::kG711MuLaw:
            ulaw_encode(samples, n, out);
            return n;
        case CodecId::kImaAdpcm:
            return ima_encode(coder.ima, samples, n, out, capacity);
        default:
            return g726_encode_packed(coder.g726, samples, n, out, capacity);
    }
}

size_t voice_decode(VoiceCoder& coder, const uint8_t* data, size_t bytes, int16_t* out,
                    size_t capacity) {
    switch (coder.codec) {
        case CodecId::kG711ALaw: {
            const size_t n = std::min(bytes, capacity);
            alaw_decode(data, n, out);
            return n;
        }
        case CodecId::kG711MuLaw: {
            const size_t n = std::min(bytes, capacity);
            ulaw_decode(data, n, out);
            return n;
        }
        case CodecId::kImaAdpcm:
            return ima_decode(coder.ima, data, bytes, out, capacity);
        default:
            // Decoding makes no group check beforehand, so the rate is tested here before the
            // G.726 state is used.
            if (g726_rate_of(coder.codec)) {
                return g726_decode_packed(coder.g726, data, bytes, out, capacity);
            }
            return 0;
    }
}

}  // namespace platform::voice
