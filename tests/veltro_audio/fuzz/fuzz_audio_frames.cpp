// A device's sound frame as the live-sound player takes it: the first byte
// picks the codec, the rest is the frame (its voice header skipped where the
// player skips it) or, for AAC, the decoder's configuration data.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/voice/voice_frame.h"
#include "veltro/media/audio/audio_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr uint32_t kCodecs[] = {2, 51, 52, 53, 55, 56, 57, 58, 59, 0};
    if (size == 0) return 0;
    const uint32_t codec = kCodecs[data[0] % (sizeof(kCodecs) / sizeof(kCodecs[0]))];
    const std::span<const uint8_t> frame(data + 1, size - 1);
    veltro::CAudioCodec audio;
    if (codec == 59) {
        audio.OpenAudioCodec({codec, frame.data(), static_cast<uint32_t>(frame.size())});
        return 0;
    }
    audio.OpenAudioCodec({codec, nullptr, 0});
    const std::span<const uint8_t> payload = platform::voice::device_frame_payload(frame);
    std::vector<int16_t> scratch(2048);
    size_t total = 0;
    audio.DecodeInChunks(payload.data(), static_cast<uint32_t>(payload.size()), scratch.data(),
                         static_cast<uint32_t>(scratch.size()),
                         [&](const int16_t*, size_t n) { total += n; });
    std::vector<int16_t> pcm(512);
    audio.Decode(payload.data(), static_cast<uint32_t>(payload.size()), pcm.data(),
                 static_cast<uint32_t>(pcm.size()));
    std::vector<uint8_t> talk(payload.size() + 16);
    audio.EncodeForDirectTalk(reinterpret_cast<const int16_t*>(scratch.data()),
                              static_cast<uint32_t>(std::min<size_t>(payload.size(), 4096)),
                              talk.data(), static_cast<uint32_t>(talk.size()));
    return 0;
}
