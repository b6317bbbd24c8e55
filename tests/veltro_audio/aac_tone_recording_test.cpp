// Ten seconds of a 1 kHz tone from a device (A-law and 16-bit PCM frames of
// 40 ms) through the recordings' AAC encoder in ADTS, decoded by ffmpeg: a
// 1 kHz tone of the same level and length.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/media/voice/g711.h"
#include "tests/platform_aac/tone.h"
#include "tests/platform_media/media_tools.h"
#include "veltro/media/audio/aac_encoder.h"

namespace {

constexpr uint32_t kRate = 8000;
constexpr double kAmplitude = 12000.0;
// At 8000 Hz this is 40 ms of sound. The 80000 samples of the tone make exactly 250 such frames,
// so the feeding loop never reads past the end of the tone.
constexpr uint32_t kFrameSamples = 320;
// In ADTS each AAC frame brings its own header, so the encoder's outputs can simply be joined and
// decoded without separate configuration data.
constexpr uint32_t kOutputAdts = 1;

// Codec 2 gives one A-law byte per sample; any other value falls through to 16-bit PCM with two
// bytes per sample.
std::vector<uint8_t> frame_bytes(uint32_t codec, const int16_t* samples, size_t count) {
    if (codec == 2) {
        std::vector<uint8_t> codes(count);
        platform::voice::alaw_encode(samples, count, codes.data());
        return codes;
    }
    std::vector<uint8_t> pcm(count * 2);  // little-endian on the wire
    for (size_t i = 0; i < count; ++i) {
        pcm[2 * i] = static_cast<uint8_t>(samples[i]);
        // The sample becomes unsigned before the shift, so no sign bits are shifted in: -2 is
        // 0xFFFE and goes out as 0xFE, 0xFF.
        pcm[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
    return pcm;
}

class AacToneRecording : public testing::TestWithParam<uint32_t> {};

TEST_P(AacToneRecording, DecodesWithFfmpegToTheTone) {
    const uint32_t codec = GetParam();
    auto encoder = veltro::AacEncoder::Open(kRate, 1, kOutputAdts);
    ASSERT_TRUE(encoder);
    const std::vector<int16_t> tone = tonetest::sine(1000.0, kAmplitude, kRate, 10 * kRate);
    std::vector<uint8_t> adts;
    auto drain = [&](bool flush) {
        uint32_t ts = 0;
        const uint8_t* data = nullptr;
        int32_t bytes = 0;
        while ((bytes = encoder->Encode(&ts, &data, flush)) > 0)
            adts.insert(adts.end(), data, data + bytes);
    };
    for (size_t at = 0; at < tone.size(); at += kFrameSamples) {
        const std::vector<uint8_t> frame = frame_bytes(codec, tone.data() + at, kFrameSamples);
        // The timestamp is in milliseconds: 8 samples pass per millisecond, so the second frame,
        // at sample 320, is stamped 40.
        ASSERT_EQ(encoder->Feed(codec, frame.data(), static_cast<uint32_t>(frame.size()),
                                static_cast<uint32_t>(at / 8)),
                  1);
        drain(false);
    }
    // 80000 samples are 78 full AAC frames of 1024 and 128 samples more; the flush brings out that
    // last part.
    drain(true);

    const std::vector<int16_t> decoded = mediatest::ffmpeg_decode(adts, {"-f", "aac"});
    EXPECT_GE(decoded.size(), tone.size());
    // With the last frame padded and one leading frame of priming, 80 frames decode to 81920
    // samples, within this limit of 82048.
    EXPECT_LE(decoded.size(), tone.size() + 2 * 1024);
    ASSERT_GT(decoded.size(), 3u * kRate);
    // Seconds one to three only, away from the priming at the start and the padding at the end,
    // which would disturb the frequency and level.
    const std::vector<int16_t> middle(decoded.begin() + kRate, decoded.begin() + 3 * kRate);
    EXPECT_EQ(tonetest::dominant_frequency_hz(middle, kRate), 1000.0);
    EXPECT_GT(tonetest::tone_share(middle, kRate, 1000.0), 0.95);
    EXPECT_NEAR(tonetest::rms(middle), kAmplitude / std::sqrt(2.0), 0.1 * kAmplitude);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AacToneRecording, testing::Values(2u, 52u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return info.param == 2 ? std::string("ALaw") : std::string("Pcm16");
                         });

}  // namespace
