// The recordings' AAC encoder: what it takes, how it stamps its frames, and
// sound frames larger than its input buffer (nothing lost, nothing written
// past it).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "veltro/media/audio/aac_encoder.h"

namespace {

using veltro::AacEncoder;

struct Output {
    std::vector<uint32_t> timestamps;
    size_t frames = 0;
};

void drain(AacEncoder& encoder, bool flush, Output* out) {
    uint32_t ts = 0;
    const uint8_t* data = nullptr;
    int32_t bytes = 0;
    while ((bytes = encoder.Encode(&ts, &data, flush)) > 0) {
        ASSERT_NE(data, nullptr);
        out->timestamps.push_back(ts);
        ++out->frames;
        ASSERT_LT(out->frames, 100000u);
    }
    EXPECT_EQ(bytes, 0);
}

// A-law bytes of a tone (never silence, so every frame carries sound).
std::vector<uint8_t> alaw_tone(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<uint8_t>(0xA0 + (i % 8) * 3);
    return v;
}

TEST(AacRecordingEncoder, OpensForDeviceSoundWithTheFixedTrackInfo) {
    auto encoder = AacEncoder::Open(8000, 1, 0);
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->decoder_specific_info(), (std::vector<uint8_t>{0x15, 0x88}));
    EXPECT_FALSE(AacEncoder::Open(8001, 1, 0));
    EXPECT_FALSE(AacEncoder::Open(8000, 1, 7)) << "an output format the encoder has not";
}

TEST(AacRecordingEncoder, TakesALawPcmAndG726Only) {
    auto encoder = AacEncoder::Open(8000, 1, 0);
    ASSERT_TRUE(encoder);
    const std::vector<uint8_t> frame(320, 0x55);
    struct Case {
        uint32_t codec;
        int32_t result;
    };
    for (const Case c : {Case{2, 1}, Case{52, 1}, Case{55, 1}, Case{56, 1}, Case{57, 1},
                         Case{58, 1}, Case{51, -1}, Case{53, -1}, Case{59, -1}, Case{0, -1}}) {
        EXPECT_EQ(encoder->Feed(c.codec, frame.data(), 320, 0), c.result) << "codec " << c.codec;
    }
    EXPECT_EQ(encoder->Feed(51, nullptr, 0, 0), 1) << "nothing to take";
}

// The stamps of a steady 40 ms stream: the first 128 ms after the first
// frame's timestamp, then 128 ms apart, through ten seconds.
TEST(AacRecordingEncoder, StampsFrames128MsApart) {
    auto encoder = AacEncoder::Open(8000, 1, 0);
    ASSERT_TRUE(encoder);
    Output out;
    const std::vector<uint8_t> frame = alaw_tone(320);
    for (uint32_t n = 0; n < 250; ++n) {
        ASSERT_EQ(encoder->Feed(2, frame.data(), 320, 5000 + 40 * n), 1);
        drain(*encoder, false, &out);
    }
    drain(*encoder, true, &out);
    ASSERT_FALSE(out.timestamps.empty());
    for (size_t i = 0; i < out.timestamps.size(); ++i)
        EXPECT_EQ(out.timestamps[i], 5000 + 128 * (i + 1)) << "frame " << i;
    // 80000 samples are 78.1 frames: 79 with the padded last one, and the
    // encoder's leading frame of priming.
    EXPECT_EQ(out.frames, 80u);
}

struct LargeCase {
    const char* name;
    uint32_t codec;
    uint32_t frame_bytes;
    uint32_t samples_per_frame;
};

// Sound frames that bring the input above its 2048 samples: 1500 A-law
// bytes on top of a remainder, and 1500 bytes of G.726 at 16 kbit/s (6000
// samples). Every sample is encoded: the frames hold the samples and the
// encoder's leading frame of priming.
TEST(AacRecordingEncoder, LargeSoundFramesAreTakenWhole) {
    const LargeCase cases[] = {
        {"A-law 1500 after a remainder", 2, 1500, 1500},
        {"G.726-16 1500", 55, 1500, 6000},
        {"PCM 3000 bytes", 52, 3000, 1500},
    };
    for (const LargeCase& c : cases) {
        auto encoder = AacEncoder::Open(8000, 1, 0);
        ASSERT_TRUE(encoder);
        Output out;
        // A remainder of 1000 samples first.
        const std::vector<uint8_t> lead = alaw_tone(1000);
        ASSERT_EQ(encoder->Feed(2, lead.data(), 1000, 0), 1);
        drain(*encoder, false, &out);
        const std::vector<uint8_t> frame = alaw_tone(c.frame_bytes);
        for (int n = 0; n < 7; ++n) {
            ASSERT_EQ(encoder->Feed(c.codec, frame.data(), c.frame_bytes, 0), 1);
            // Twice without a drain in between, as a careless caller might.
            if (n % 2 == 0) continue;
            drain(*encoder, false, &out);
        }
        drain(*encoder, true, &out);
        const size_t samples = 1000 + 7 * size_t{c.samples_per_frame};
        EXPECT_EQ(out.frames, (samples + 1023) / 1024 + 1) << c.name;
    }
}

}  // namespace
