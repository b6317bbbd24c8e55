// Ten seconds of a 1 kHz tone on FAAC's 16-bit float scale through the
// encoder, as ADTS, decoded by ffmpeg: a 1 kHz tone of the same level and
// length comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/media/aac/aac_encoder.h"
#include "tests/platform_aac/tone.h"
#include "tests/platform_media/media_tools.h"

namespace {

using namespace platform::aac;

constexpr uint32_t kRate = 8000;
constexpr double kAmplitude = 16000.0;

TEST(AacTone, TenSecondsOfToneDecodeWithFfmpeg) {
    auto encoder = Encoder::open(kRate, 1);
    ASSERT_TRUE(encoder);
    EncoderConfiguration configuration = encoder->configuration();
    configuration.output_format = OutputFormat::kAdts;
    configuration.bandwidth_hz = kRate / 2;
    ASSERT_TRUE(encoder->set_configuration(configuration));

    const std::vector<int16_t> tone = tonetest::sine(1000.0, kAmplitude, kRate, 10 * kRate);
    std::vector<uint8_t> adts;
    std::vector<uint8_t> out(encoder->max_output_bytes());
    const auto capacity = static_cast<uint32_t>(out.size());
    auto take = [&](int32_t bytes) {
        ASSERT_GE(bytes, 0);
        adts.insert(adts.end(), out.begin(), out.begin() + bytes);
    };
    for (size_t at = 0; at < tone.size(); at += 1024) {
        std::vector<float> frame;
        for (size_t i = at; i < std::min(tone.size(), at + 1024); ++i)
            frame.push_back(static_cast<float>(tone[i]));
        take(encoder->encode(frame.data(), static_cast<uint32_t>(frame.size()), out.data(),
                             capacity));
    }
    int32_t bytes = 0;
    while ((bytes = encoder->encode(static_cast<const float*>(nullptr), 0, out.data(), capacity)) >
           0) {
        take(bytes);
    }
    ASSERT_EQ(bytes, 0);

    const std::vector<int16_t> decoded = mediatest::ffmpeg_decode(adts, {"-f", "aac"});
    // Whole frames: 79 of 1024 samples hold the 80000 samples.
    EXPECT_GE(decoded.size(), tone.size());
    EXPECT_LE(decoded.size(), tone.size() + 2 * 1024);
    ASSERT_GT(decoded.size(), 3u * kRate);
    const std::vector<int16_t> middle(decoded.begin() + kRate, decoded.begin() + 3 * kRate);
    EXPECT_EQ(tonetest::dominant_frequency_hz(middle, kRate), 1000.0);
    EXPECT_GT(tonetest::tone_share(middle, kRate, 1000.0), 0.95);
    // The level proves the float scale: -1..1 would be silence, no scaling
    // would clip.
    EXPECT_NEAR(tonetest::rms(middle), kAmplitude / std::sqrt(2.0), 0.1 * kAmplitude);
}

}  // namespace
