/*
 * Turns one device audio frame into 16-bit PCM. The kit's framing is stripped first, then the
 * codec number in the decoder selects the conversion. G.711 needs nothing from earlier frames, but
 * IMA ADPCM reads and updates the decoder's state, so the frames of a stream must pass through one
 * decoder in order.
 */
#include "zandor/audio/device_audio_decoder.h"

#include <algorithm>

#include "platform/media/voice/codec_id.h"
#include "platform/media/voice/g711.h"
#include "platform/media/voice/voice_frame.h"

namespace zandor {

using platform::voice::CodecId;

uint32_t DecodeDeviceAudio(DeviceAudioDecoder& decoder, std::span<const uint8_t> frame,
                           int16_t* pcm, uint32_t pcm_capacity_bytes) {
    if (frame.empty() || pcm == nullptr) return 0;
    const std::span<const uint8_t> payload = platform::voice::device_frame_payload(frame);
    // Whole samples only: 321 bytes leave room for 160.
    const size_t capacity = pcm_capacity_bytes / 2;
    size_t samples = 0;
    switch (static_cast<CodecId>(decoder.codec_id)) {
        case CodecId::kG711ALaw:
            // G.711 holds one sample per byte, so the smaller count bounds both reading and
            // writing.
            samples = std::min(payload.size(), capacity);
            platform::voice::alaw_decode(payload.data(), samples, pcm);
            break;
        case CodecId::kG711MuLaw:
            samples = std::min(payload.size(), capacity);
            platform::voice::ulaw_decode(payload.data(), samples, pcm);
            break;
        case CodecId::kImaAdpcm:
            if (payload.size() < 4) return 0;
            samples = platform::voice::ima_decode(decoder.ima, payload.data(), payload.size(), pcm,
                                                  capacity);
            break;
        default:
            return 0;
    }
    return static_cast<uint32_t>(samples * 2);
}

}  // namespace zandor
