/*
 * Exposes the voice coders through a C interface that encodes, decodes and transcodes whole
 * frames, each a header followed by a payload, with the coder state in storage the caller owns. A
 * reset call must come first and fixes the codec and the direction. Each frame call then copies
 * the state out, checks and codes on the copy, and writes it back only on success. Frame calls
 * return a byte or sample count, or a negative error.
 */
#include "platform/media/voice/hi_voice.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "platform/media/voice/voice_coder.h"
#include "platform/media/voice/voice_frame.h"

namespace {

using platform::voice::CodecId;
using platform::voice::VoiceCoder;

constexpr std::string_view kVersion = "Corvane voice kit 1.0 (G.711, IMA ADPCM, G.726)";

// Neither value is zero, so zeroed storage matches no role. The two differ, so an encoder state is
// refused by the decoder calls and the reverse.
enum class Role : uint32_t { kEncoder = 0x45434F56u, kDecoder = 0x44434F56u };

// What lives inside HiVoiceState. The role word doubles as the reset mark,
// so a state that was never reset is refused rather than read.
struct KitState {
    Role role;
    VoiceCoder coder;
};
// load() and store() move the record with memcpy, which requires a trivially copyable type.
static_assert(std::is_trivially_copyable_v<KitState>);
static_assert(sizeof(KitState) <= sizeof(HiVoiceState));
static_assert(alignof(KitState) <= alignof(HiVoiceState));

int32_t reset(HiVoiceState* state, uint32_t codec, Role role) {
    if (state == nullptr) return HI_VOICE_ERR_ARGUMENT;
    // Clearing first means that a refused codec leaves a state load() rejects, even if an earlier
    // reset had succeeded.
    std::memset(state, 0, sizeof(*state));
    KitState kit{};
    if (!platform::voice::voice_coder_reset(kit.coder, static_cast<CodecId>(codec))) {
        return HI_VOICE_ERR_CODEC;
    }
    kit.role = role;
    std::memcpy(state, &kit, sizeof(kit));
    return HI_VOICE_OK;
}

// The kit's record is copied out of the caller's storage and back, so the
// storage needs no particular object inside it.
std::optional<KitState> load(const HiVoiceState* state, Role role) {
    if (state == nullptr) return std::nullopt;
    KitState kit;
    std::memcpy(static_cast<void*>(&kit), state, sizeof(kit));
    if (kit.role != role) return std::nullopt;
    return kit;
}

void store(HiVoiceState* state, const KitState& kit) {
    std::memcpy(state, &kit, sizeof(kit));
}

int32_t encode_frame(KitState& kit, const int16_t* pcm, uint32_t samples, uint8_t* frame,
                     uint32_t capacity) {
    const platform::voice::VoiceGroup group = platform::voice::voice_group(kit.coder.codec);
    // The checks come before the first write, so a refused frame touches neither the output nor
    // the coder. Zero samples pass this one and give a payload of zero bytes.
    if (samples % group.samples != 0) return HI_VOICE_ERR_SAMPLES;
    // For a group of 10 samples in 4 bytes, 160 samples make 64 bytes.
    const size_t payload = samples / group.samples * group.bytes;
    if (payload > platform::voice::kMaxFramePayloadBytes) return HI_VOICE_ERR_SAMPLES;
    if (capacity < payload + platform::voice::kFrameHeaderBytes) return HI_VOICE_ERR_SPACE;
    platform::voice::write_frame_header(frame, payload);
    platform::voice::voice_encode(kit.coder, pcm, samples,
                                  frame + platform::voice::kFrameHeaderBytes, payload);
    return static_cast<int32_t>(payload + platform::voice::kFrameHeaderBytes);
}

int32_t decode_frame(KitState& kit, const uint8_t* frame, uint32_t length, int16_t* pcm,
                     uint32_t capacity) {
    auto payload = platform::voice::frame_payload({frame, length});
    if (!payload) return HI_VOICE_ERR_FRAME;
    // Decode only when the whole frame fits, so that a refused frame leaves
    // the coder state as it was.
    if (platform::voice::voice_decoded_samples(kit.coder.codec, payload->size()) > capacity) {
        return HI_VOICE_ERR_SPACE;
    }
    return static_cast<int32_t>(
        platform::voice::voice_decode(kit.coder, payload->data(), payload->size(), pcm, capacity));
}

}  // namespace

extern "C" {

int32_t HI_VOICE_GetVersion(char* text, uint32_t size) {
    if (text == nullptr) return HI_VOICE_ERR_ARGUMENT;
    if (size == 0) return HI_VOICE_ERR_SPACE;
    // Keeps one byte for the terminator. A short buffer still gets the start of the text, 7
    // characters for size 8, along with the space error.
    const size_t n = std::min<size_t>(kVersion.size(), size - 1);
    std::memcpy(text, kVersion.data(), n);
    text[n] = '\0';
    return n == kVersion.size() ? HI_VOICE_OK : HI_VOICE_ERR_SPACE;
}

int32_t HI_VOICE_EncReset(HiVoiceState* state, uint32_t codec) {
    return reset(state, codec, Role::kEncoder);
}

int32_t HI_VOICE_DecReset(HiVoiceState* state, uint32_t codec) {
    return reset(state, codec, Role::kDecoder);
}

int32_t HI_VOICE_EncodeFrame(HiVoiceState* state, const int16_t* pcm, uint32_t samples,
                             uint8_t* frame, uint32_t capacity) {
    // A null pcm is accepted only together with zero samples.
    if (state == nullptr || frame == nullptr || (pcm == nullptr && samples != 0)) {
        return HI_VOICE_ERR_ARGUMENT;
    }
    std::optional<KitState> kit = load(state, Role::kEncoder);
    if (!kit) return HI_VOICE_ERR_STATE;
    const int32_t result = encode_frame(*kit, pcm, samples, frame, capacity);
    if (result >= 0) store(state, *kit);
    return result;
}

int32_t HI_VOICE_DecodeFrame(HiVoiceState* state, const uint8_t* frame, uint32_t length,
                             int16_t* pcm, uint32_t capacity) {
    if (state == nullptr || frame == nullptr || pcm == nullptr) return HI_VOICE_ERR_ARGUMENT;
    std::optional<KitState> kit = load(state, Role::kDecoder);
    if (!kit) return HI_VOICE_ERR_STATE;
    const int32_t result = decode_frame(*kit, frame, length, pcm, capacity);
    if (result >= 0) store(state, *kit);
    return result;
}

int32_t HI_VOICE_TransCodeReset(HiVoiceTranscoder* transcoder, uint32_t from_codec,
                                uint32_t to_codec) {
    if (transcoder == nullptr) return HI_VOICE_ERR_ARGUMENT;
    // The halves are reset one after the other. If either codec is refused, that half stays
    // cleared, and HI_VOICE_TransCodeFrame returns HI_VOICE_ERR_STATE until both have been reset.
    const int32_t result = HI_VOICE_DecReset(&transcoder->decoder, from_codec);
    if (result != HI_VOICE_OK) return result;
    return HI_VOICE_EncReset(&transcoder->encoder, to_codec);
}

int32_t HI_VOICE_TransCodeFrame(HiVoiceTranscoder* transcoder, const uint8_t* in, uint32_t length,
                                uint8_t* out, uint32_t capacity) {
    if (transcoder == nullptr || in == nullptr || out == nullptr) return HI_VOICE_ERR_ARGUMENT;
    std::optional<KitState> decoder = load(&transcoder->decoder, Role::kDecoder);
    std::optional<KitState> encoder = load(&transcoder->encoder, Role::kEncoder);
    if (!decoder || !encoder) return HI_VOICE_ERR_STATE;
    std::array<int16_t, HI_VOICE_MAX_TRANSCODE_SAMPLES> pcm;
    const int32_t samples = decode_frame(*decoder, in, length, pcm.data(), pcm.size());
    // The space that ran out is the local pcm buffer, not the caller's output, so the frame is
    // reported as holding too many samples.
    if (samples < 0) return samples == HI_VOICE_ERR_SPACE ? HI_VOICE_ERR_SAMPLES : samples;
    // The decoded count must also be a multiple of the encoder's group, or encode_frame() returns
    // HI_VOICE_ERR_SAMPLES.
    const int32_t written =
        encode_frame(*encoder, pcm.data(), static_cast<uint32_t>(samples), out, capacity);
    // A refused frame leaves both states as they were.
    if (written < 0) return written;
    // Stored together and only after both steps succeeded, so the two halves stay at the same
    // point of the stream.
    store(&transcoder->decoder, *decoder);
    store(&transcoder->encoder, *encoder);
    return written;
}

}  // extern "C"
