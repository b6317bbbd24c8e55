// The video control's audio codec selector: decodes a device's sound frames
// to 16-bit PCM for live sound and the AAC sound track, encodes talk for the
// direct connection, and prepares an AAC decoder (FAAD2) for AAC streams,
// whose frames are not decoded. The algorithms are the voice kit's
// (platform/media/voice); this class only chooses between them and keeps the
// per-stream state.
//
// Codec ids: 2 G.711 A-law, 51 mu-law, 52 PCM, 53 IMA ADPCM, 55..58 G.726
// at 16, 24, 32, 40 kbit/s, 59 AAC. G.726 is decoded at all four rates, in
// the kit's word packing (at 24 and 40 kbit/s only whole 32-bit words), so
// cameras that send 24, 32 or 40 kbit/s are heard too.
//
// State: one IMA ADPCM pair (predicted value, step index) for decoding and
// one for encoding, both cleared whenever the codec is set to 53; a G.726
// decoder state and encoder state, made on first use for the rate of the
// codec; the FAAD2 handle while the codec is 59. An instance belongs to one
// stream and is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/media/voice/codec_id.h"
#include "platform/media/voice/g726.h"
#include "platform/media/voice/ima_adpcm.h"

namespace veltro {

// IMA ADPCM frames shorter than this decode to nothing.
inline constexpr uint32_t kMinImaAdpcmFrameBytes = 4;

struct AudioCodecOpen {
    uint32_t codec_id = static_cast<uint32_t>(platform::voice::CodecId::kG711ALaw);
    const uint8_t* config = nullptr;  // AAC AudioSpecificConfig, or null
    uint32_t config_bytes = 0;
};

// What the AAC decoder read of the configuration data. (FAAD2 reports the
// rate and channels it would put out after implicit SBR and parametric
// stereo, 16000 Hz stereo for 8000 Hz mono, so only the fields as written
// are kept.)
struct AacStreamInfo {
    uint32_t object_type = 0;
    uint32_t sampling_frequency_index = 0;
};

class CAudioCodec {
public:
    CAudioCodec();
    ~CAudioCodec();
    CAudioCodec(const CAudioCodec&) = delete;
    CAudioCodec& operator=(const CAudioCodec&) = delete;

    uint32_t codec() const { return codec_; }

    // Sets the codec; 53 clears the IMA ADPCM state.
    void SetCodec(uint32_t id);

    // Closes the AAC decoder of the previous codec, then: 53 clears the IMA
    // ADPCM state; 55..58 make a fresh G.726 state for that rate; 59 opens
    // an AAC decoder for AAC LC, 8000 Hz, 16-bit output, no implicit SBR
    // up-sampling, and initialises it from the configuration data when
    // there are any (a refusal closes it again). Any other id is stored.
    // False when the AAC decoder could not be opened or initialised.
    bool OpenAudioCodec(const AudioCodecOpen& open);

    bool aac_decoder_open() const;
    // What the configuration data said; nothing without them.
    std::optional<AacStreamInfo> aac_stream_info() const { return aac_info_; }

    // Decodes one frame into at most `capacity` samples: the PCM bytes
    // written, or -1 for a codec that is not decoded (52, 59, unknown). A
    // frame that decodes to more than `capacity` samples is cut there; use
    // DecodeInChunks to take all of it.
    int32_t Decode(const uint8_t* data, uint32_t length, int16_t* pcm, uint32_t capacity);

    // Decodes one frame through `scratch` (`scratch_samples` long, at least
    // one group of the codec), handing each piece to `write` in order: the
    // total PCM bytes, or -1 for a codec that is not decoded. The codec
    // state runs on from piece to piece as over one call.
    using PcmSink = std::function<void(const int16_t* samples, size_t count)>;
    int32_t DecodeInChunks(const uint8_t* data, uint32_t length, int16_t* scratch,
                           uint32_t scratch_samples, const PcmSink& write);

    // Encodes `bytes` bytes of 16-bit PCM for talk on the direct connection
    // into at most `capacity` bytes: 2 and 51 one byte per sample, 53 four
    // bits per sample with the running encoder state, 55..58 G.726 in whole
    // 32-bit words (the input is a whole number of groups). Returns the
    // encoded bytes; 0 for any other codec (nothing is sent).
    int32_t EncodeForDirectTalk(const int16_t* pcm, uint32_t bytes, uint8_t* out,
                                uint32_t capacity);

private:
    void close_aac();
    // The G.726 state of `state` for the current codec's rate, made when
    // missing or made for another rate.
    platform::voice::G726State& g726_for_codec(std::optional<platform::voice::G726State>& state);
    // Samples and bytes of the smallest whole piece of the current codec.
    bool group_of_codec(size_t* samples, size_t* bytes) const;
    size_t decode_piece(const uint8_t* data, size_t bytes, int16_t* out, size_t capacity);

    uint32_t codec_ = static_cast<uint32_t>(platform::voice::CodecId::kG711ALaw);
    platform::voice::ImaState ima_decoder_;
    platform::voice::ImaState ima_encoder_;
    std::optional<platform::voice::G726State> g726_decoder_;
    std::optional<platform::voice::G726State> g726_encoder_;
    void* aac_decoder_ = nullptr;  // FAAD2 handle
    std::optional<AacStreamInfo> aac_info_;
};

}  // namespace veltro
