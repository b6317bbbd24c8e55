// Encode and decode throughput of every voice codec, in samples per second
// ("items_per_second"), on 480-sample talk blocks of a voice-like signal; and
// the two library paths built on them (the talk target's encode, the device
// audio decoder on headed frames).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/media/voice/codec_id.h"
#include "platform/media/voice/voice_coder.h"
#include "zandor/zandor_audio.h"
#include "zandor/audio/ctp_talk_target.h"

namespace {

using platform::voice::CodecId;
using platform::voice::VoiceCoder;

// At 16 bits a sample this is 960 bytes of PCM, the block size the talk target is fed further
// down.
constexpr size_t kBlockSamples = 480;

// Sums two sines and a noise term. The amplitudes add up to at most 7000 + 3000 + 800 = 10800, so
// the cast to int16_t cannot overflow. The seed is fixed, so each run and each codec gets the same
// signal.
std::vector<int16_t> voice_like(size_t samples) {
    std::vector<int16_t> s(samples);
    uint32_t lcg = 1;
    for (size_t i = 0; i < samples; ++i) {
        lcg = lcg * 1664525u + 1013904223u;
        // Reading the 32-bit state as signed and dividing by 2^31 puts the noise in the range -1
        // to just under 1.
        const double noise = static_cast<int32_t>(lcg) / 2147483648.0;
        s[i] = static_cast<int16_t>(7000 * std::sin(double(i) * 0.19) +
                                    3000 * std::sin(double(i) * 0.61) + 800 * noise);
    }
    return s;
}

void Encode(benchmark::State& state) {
    const auto codec = static_cast<CodecId>(state.range(0));
    const std::vector<int16_t> pcm = voice_like(kBlockSamples * 64);
    std::vector<uint8_t> out(kBlockSamples * 2);
    VoiceCoder coder;
    // Reset once, outside the timed loop: the coder then carries its state from block to block, as
    // in a continuous stream.
    platform::voice::voice_coder_reset(coder, codec);
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::voice::voice_encode(
            coder, pcm.data() + at, kBlockSamples, out.data(), out.size()));
        // The signal is exactly 64 blocks long, so the offset stays a multiple of 480 and wraps
        // from block 63 to 0 with a full block left to read.
        at = (at + kBlockSamples) % pcm.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockSamples));
}

void Decode(benchmark::State& state) {
    const auto codec = static_cast<CodecId>(state.range(0));
    const std::vector<int16_t> pcm = voice_like(kBlockSamples * 64);
    VoiceCoder encoder;
    platform::voice::voice_coder_reset(encoder, codec);
    std::vector<uint8_t> coded(pcm.size() * 2);
    // Codes all 64 blocks in one call, outside the timing, and cuts the buffer to the byte count
    // returned. The pointer and size arguments are evaluated before resize runs, so the encoder
    // sees the full buffer.
    coded.resize(
        platform::voice::voice_encode(encoder, pcm.data(), pcm.size(), coded.data(), coded.size()));
    // Coded bytes for 480 samples: with one byte a sample, 30720 / 64 = 480.
    const size_t block_bytes = coded.size() / 64;
    std::vector<int16_t> out(kBlockSamples);
    VoiceCoder decoder;
    platform::voice::voice_coder_reset(decoder, codec);
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::voice::voice_decode(
            decoder, coded.data() + at, block_bytes, out.data(), out.size()));
        at = (at + block_bytes) % coded.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockSamples));
}

void Codecs(benchmark::internal::Benchmark* b) {
    for (CodecId c : {CodecId::kG711ALaw, CodecId::kG711MuLaw, CodecId::kImaAdpcm,
                      CodecId::kG726_16, CodecId::kG726_24, CodecId::kG726_32, CodecId::kG726_40}) {
        // The enum's number becomes the benchmark argument, which Encode and Decode cast back from
        // state.range(0).
        b->Arg(static_cast<int64_t>(c));
    }
    b->ArgName("codec");
}

BENCHMARK(Encode)->Apply(Codecs);
BENCHMARK(Decode)->Apply(Codecs);

// The connection's talk target: one 960-byte block to A-law.
void TalkTargetEncode(benchmark::State& state) {
    const std::vector<int16_t> pcm = voice_like(kBlockSamples);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    zandor::CtpTalkTarget target;
    uint8_t out[1024];
    for (auto _ : state) {
        benchmark::DoNotOptimize(target.Encode(bytes, kBlockSamples * 2, out, sizeof out));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockSamples));
}
BENCHMARK(TalkTargetEncode);

// ZKM_DecodeAudio on 484-byte headed frames (A-law: 480 samples; IMA ADPCM: 960).
void DeviceDecode(benchmark::State& state) {
    const auto codec = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> frame(484);
    // 37 is odd, so the pattern runs through all 256 byte values before it repeats. The next four
    // assignments overwrite its start with the header, leaving 480 payload bytes.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 37);
    frame[0] = 0x00;
    frame[1] = 0x01;
    frame[2] = 240;
    frame[3] = 0x00;
    // The codec number goes into the handle's first word and has to be there before the first
    // decode.
    uint32_t* decoder = ZKM_CreateHisiAudioCodec();
    *decoder = codec;
    // Room for 2048 samples, above the 960 of the longest result. The call takes this capacity in
    // bytes, hence the doubling.
    std::vector<int16_t> pcm(2048);
    uint32_t bytes = 0;
    for (auto _ : state) {
        ZKM_DecodeAudio(decoder, frame.data(), static_cast<uint32_t>(frame.size()), pcm.data(),
                        static_cast<uint32_t>(pcm.size() * 2), &bytes);
        benchmark::DoNotOptimize(bytes);
    }
    // Uses the byte count of the last call, which holds for the whole run because each pass
    // decodes the same frame. 960 bytes count as 480 samples.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (bytes / 2)));
    ZKM_DestroyHisiAudioCodec(decoder);
}
BENCHMARK(DeviceDecode)->Arg(2)->Arg(51)->Arg(53)->ArgName("codec");

}  // namespace

BENCHMARK_MAIN();
