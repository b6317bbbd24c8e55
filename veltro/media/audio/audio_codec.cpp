/*
 * Picks the voice coder for the current codec id and carries coder state from one frame to the
 * next. Decode and DecodeInChunks both ask group_of_codec first and then share decode_piece, whose
 * default branch takes the codec for G.726, so that check has to come first. Encoding makes the
 * same kind of check itself and uses separate states, so the two directions don't disturb each
 * other. codec_ must be set before g726_for_codec runs, since the rate comes from it.
 */
#include "veltro/media/audio/audio_codec.h"

#include <neaacdec.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/media/voice/g711.h"
#include "platform/media/voice/voice_coder.h"

namespace veltro {
namespace {

using platform::voice::CodecId;

CodecId as_codec(uint32_t id) {
    return static_cast<CodecId>(id);
}

// AAC frames are prepared for at the rate of the devices' sound.
constexpr unsigned long kAacDefaultRateHz = 8000;

int32_t pcm_bytes(size_t samples) {
    // The clamp comes before the cast, so a huge count reports INT32_MAX instead of a negative
    // number that would read as an error.
    return static_cast<int32_t>(std::min<size_t>(samples * 2, INT32_MAX));
}

}  // namespace

CAudioCodec::CAudioCodec() = default;

CAudioCodec::~CAudioCodec() {
    close_aac();
}

// Setting 53 again restarts both directions, even if it was already the codec. An open AAC decoder
// and existing G.726 states are left as they are; OpenAudioCodec is the call that renews those.
void CAudioCodec::SetCodec(uint32_t id) {
    codec_ = id;
    if (as_codec(id) == CodecId::kImaAdpcm) {
        ima_decoder_ = {};
        ima_encoder_ = {};
    }
}

bool CAudioCodec::OpenAudioCodec(const AudioCodecOpen& open) {
    // Runs for every codec, so reopening leaks no handle and a stream that is no longer AAC keeps
    // no old stream info.
    close_aac();
    codec_ = open.codec_id;
    const CodecId codec = as_codec(open.codec_id);
    if (codec == CodecId::kImaAdpcm) {
        ima_decoder_ = {};
        ima_encoder_ = {};
        return true;
    }
    if (platform::voice::g726_rate_of(codec)) {
        g726_decoder_.reset();
        g726_encoder_.reset();
        // The decoder state is made right away, the encoder state only when something is first
        // encoded.
        g726_for_codec(g726_decoder_);
        return true;
    }
    if (codec != CodecId::kAac) return true;

    NeAACDecHandle handle = NeAACDecOpen();
    if (handle == nullptr) return false;
    NeAACDecConfigurationPtr configuration = NeAACDecGetCurrentConfiguration(handle);
    configuration->defObjectType = LC;
    configuration->defSampleRate = kAacDefaultRateHz;
    configuration->outputFormat = FAAD_FMT_16BIT;
    configuration->dontUpSampleImplicitSBR = 1;
    // The settings take effect with this call, and it has to come before the decoder is
    // initialised.
    NeAACDecSetConfiguration(handle, configuration);
    // Stored before initialisation, so that close_aac can release the handle when the
    // configuration data are refused.
    aac_decoder_ = handle;
    // Without configuration data the open succeeds with a decoder that is configured but not yet
    // initialised.
    if (open.config == nullptr || open.config_bytes == 0) return true;

    // FAAD2 takes the data through non-const pointers.
    std::vector<unsigned char> config(open.config, open.config + open.config_bytes);
    unsigned long rate = 0;  // FAAD2 wants them; nothing here reads them
    unsigned char channels = 0;
    if (NeAACDecInit2(handle, config.data(), config.size(), &rate, &channels) < 0) {
        close_aac();
        return false;
    }
    mp4AudioSpecificConfig parsed{};
    // The data are parsed a second time to get the fields as written. If this parse fails, the
    // open still succeeds and aac_info_ stays empty.
    if (NeAACDecAudioSpecificConfig(config.data(), config.size(), &parsed) == 0) {
        aac_info_ = AacStreamInfo{parsed.objectTypeIndex, parsed.samplingFrequencyIndex};
    }
    return true;
}

bool CAudioCodec::aac_decoder_open() const {
    return aac_decoder_ != nullptr;
}

void CAudioCodec::close_aac() {
    if (aac_decoder_ != nullptr) NeAACDecClose(static_cast<NeAACDecHandle>(aac_decoder_));
    aac_decoder_ = nullptr;
    aac_info_.reset();
}

platform::voice::G726State& CAudioCodec::g726_for_codec(
    std::optional<platform::voice::G726State>& state) {
    // The rate is dereferenced unchecked, so callers must have made sure that the codec is one of
    // the G.726 ids.
    const platform::voice::G726Rate rate = *platform::voice::g726_rate_of(as_codec(codec_));
    // A state of the same rate runs on, as the next frame continues its prediction; one of another
    // rate is replaced and reset.
    if (!state || platform::voice::g726_rate(*state) != rate) {
        state.emplace();
        platform::voice::g726_reset(*state, rate);
    }
    return *state;
}

bool CAudioCodec::group_of_codec(size_t* samples, size_t* bytes) const {
    const platform::voice::VoiceGroup group = platform::voice::voice_group(as_codec(codec_));
    *samples = group.samples;
    *bytes = group.bytes;
    // A group without samples marks a codec that can't be decoded here, and callers turn false
    // into -1.
    return group.samples != 0;
}

size_t CAudioCodec::decode_piece(const uint8_t* data, size_t bytes, int16_t* out, size_t capacity) {
    switch (as_codec(codec_)) {
        case CodecId::kG711ALaw: {
            // One byte is one sample, so 1500 bytes into room for 1024 samples decode to 1024 and
            // the rest is dropped.
            const size_t n = std::min(bytes, capacity);
            platform::voice::alaw_decode(data, n, out);
            return n;
        }
        case CodecId::kG711MuLaw: {
            const size_t n = std::min(bytes, capacity);
            platform::voice::ulaw_decode(data, n, out);
            return n;
        }
        case CodecId::kImaAdpcm:
            return platform::voice::ima_decode(ima_decoder_, data, bytes, out, capacity);
        default:
            return platform::voice::g726_decode_packed(g726_for_codec(g726_decoder_), data, bytes,
                                                       out, capacity);
    }
}

int32_t CAudioCodec::Decode(const uint8_t* data, uint32_t length, int16_t* pcm, uint32_t capacity) {
    size_t group_samples = 0, group_bytes = 0;
    // The codec is checked before the input, so an undecodable codec gives -1 even for an empty
    // frame, while a decodable one gives 0.
    if (!group_of_codec(&group_samples, &group_bytes)) return -1;
    if (data == nullptr || pcm == nullptr || length == 0) return 0;
    if (as_codec(codec_) == CodecId::kImaAdpcm && length < kMinImaAdpcmFrameBytes) return 0;
    return pcm_bytes(decode_piece(data, length, pcm, capacity));
}

int32_t CAudioCodec::DecodeInChunks(const uint8_t* data, uint32_t length, int16_t* scratch,
                                    uint32_t scratch_samples, const PcmSink& write) {
    size_t group_samples = 0, group_bytes = 0;
    if (!group_of_codec(&group_samples, &group_bytes)) return -1;
    if (data == nullptr || length == 0) return 0;
    if (as_codec(codec_) == CodecId::kImaAdpcm && length < kMinImaAdpcmFrameBytes) return 0;
    // Whole groups per piece, so that each piece decodes completely.
    const size_t piece_bytes = scratch_samples / group_samples * group_bytes;
    // A scratch buffer smaller than one group makes piece_bytes 0, and the loop below would then
    // never advance.
    if (scratch == nullptr || piece_bytes == 0) return -1;
    size_t total = 0;
    for (size_t at = 0; at < length; at += piece_bytes) {
        const size_t bytes = std::min<size_t>(piece_bytes, length - at);
        const size_t samples = decode_piece(data + at, bytes, scratch, scratch_samples);
        // The sink must use or copy the samples during the call, because the next piece overwrites
        // scratch.
        if (samples > 0) write(scratch, samples);
        total += samples;
    }
    return pcm_bytes(total);
}

int32_t CAudioCodec::EncodeForDirectTalk(const int16_t* pcm, uint32_t bytes, uint8_t* out,
                                         uint32_t capacity) {
    if (pcm == nullptr || out == nullptr) return 0;
    // An odd last byte is ignored: 321 bytes are 160 samples.
    const size_t samples = bytes / 2;
    size_t written = 0;
    switch (as_codec(codec_)) {
        case CodecId::kG711ALaw:
            written = std::min<size_t>(samples, capacity);
            platform::voice::alaw_encode(pcm, written, out);
            break;
        case CodecId::kG711MuLaw:
            written = std::min<size_t>(samples, capacity);
            platform::voice::ulaw_encode(pcm, written, out);
            break;
        case CodecId::kImaAdpcm:
            written = platform::voice::ima_encode(ima_encoder_, pcm, samples, out, capacity);
            break;
        default:
            // This check protects g726_for_codec, which needs a valid rate; any other id ends here
            // with nothing written.
            if (!platform::voice::g726_rate_of(as_codec(codec_))) return 0;
            written = platform::voice::g726_encode_packed(g726_for_codec(g726_encoder_), pcm,
                                                          samples, out, capacity);
            break;
    }
    return static_cast<int32_t>(std::min<size_t>(written, INT32_MAX));
}

}  // namespace veltro
