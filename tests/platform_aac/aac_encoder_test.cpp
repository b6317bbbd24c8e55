// The encoder's FAAC shape: the decoder-specific information, the frame of
// delay and the flush, and the settings it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/media/aac/aac_encoder.h"

namespace {

using namespace platform::aac;

struct InfoCase {
    uint32_t rate_hz;
    uint32_t channels;
    std::vector<uint8_t> info;
};

TEST(FaacShapedEncoder, DecoderSpecificInfo) {
    // The two bytes pack five bits of object type, four of frequency index and four of channel
    // configuration. 0x15 0x88 is 00010 1011 0001 000: type 2 (LC), index 11 (8000 Hz), one
    // channel.
    const InfoCase cases[] = {
        {8000, 1, {0x15, 0x88}},  // what MP4 recordings carry
        {16000, 1, {0x14, 0x08}}, {44100, 2, {0x12, 0x10}},
        {48000, 2, {0x11, 0x90}}, {96000, 6, {0x10, 0x30}},
    };
    for (const InfoCase& c : cases) {
        auto encoder = Encoder::open(c.rate_hz, c.channels);
        ASSERT_TRUE(encoder) << c.rate_hz;
        EXPECT_EQ(encoder->decoder_specific_info(), c.info) << c.rate_hz << " Hz";
        // The count covers the channels together: 1024 each, so 2048 for stereo.
        EXPECT_EQ(encoder->input_samples(), 1024 * c.channels);
        // 768 bytes are 6144 bits, the most AAC allows per channel in a frame.
        EXPECT_GE(encoder->max_output_bytes(), 768 * c.channels);
    }
}

TEST(FaacShapedEncoder, OpenRefusesRatesAndChannelCountsOutsideAac) {
    // Near misses are not rounded: 8001 Hz has no frequency index of its own.
    EXPECT_FALSE(Encoder::open(8001, 1));
    EXPECT_FALSE(Encoder::open(0, 1));
    EXPECT_FALSE(Encoder::open(8000, 0));
    EXPECT_FALSE(Encoder::open(8000, kMaxChannels + 1));
}

// One frame of a 1 kHz tone at 8000 Hz, on the 16-bit scale and not -1..1. The phase comes from
// the absolute sample number, so frames made with starts of 0, 1024, 2048 and so on join without a
// jump.
std::vector<float> tone_frame(uint32_t first_sample) {
    std::vector<float> frame(1024);
    for (uint32_t i = 0; i < frame.size(); ++i)
        frame[i] =
            12000.0f * std::sin(2.0f * 3.14159265f * 1000.0f * float(first_sample + i) / 8000.0f);
    return frame;
}

TEST(FaacShapedEncoder, OutputLagsOneFrameAndTheFlushReturnsTheRest) {
    auto encoder = Encoder::open(8000, 1);
    ASSERT_TRUE(encoder);
    std::vector<uint8_t> out(encoder->max_output_bytes());
    const uint32_t capacity = static_cast<uint32_t>(out.size());
    // Zero means that the input was accepted and no output is ready yet; errors are -1.
    EXPECT_EQ(encoder->encode(tone_frame(0).data(), 1024, out.data(), capacity), 0)
        << "the first frame is held";
    int frames_out = 0;
    for (uint32_t n = 1; n < 5; ++n) {
        const int32_t bytes =
            encoder->encode(tone_frame(n * 1024).data(), 1024, out.data(), capacity);
        EXPECT_GT(bytes, 0) << "frame " << n;
        frames_out += bytes > 0;
    }
    // Five frames in, four out: the flush hands out what is held, then 0.
    int32_t bytes = 0;
    // A null input with a count of zero asks for the flush. The cast picks the float overload,
    // which a bare nullptr would leave ambiguous.
    while ((bytes = encoder->encode(static_cast<const float*>(nullptr), 0, out.data(), capacity)) >
           0) {
        ++frames_out;
        // Stops the loop if the flush never reports its end.
        ASSERT_LT(frames_out, 10);
    }
    // The loop ends on an error as well as on 0, so this tells the two apart.
    EXPECT_EQ(bytes, 0);
    // Four frames came out before the flush, so it has to add one or more.
    EXPECT_GE(frames_out, 5);
    EXPECT_EQ(encoder->encode(tone_frame(0).data(), 1024, out.data(), capacity), -1)
        << "no input after the flush";
}

TEST(FaacShapedEncoder, RefusesWhatItCannotHonour) {
    auto encoder = Encoder::open(8000, 1);
    ASSERT_TRUE(encoder);
    const EncoderConfiguration base = encoder->configuration();
    EXPECT_EQ(base.object_type, ObjectType::kLow);

    struct Case {
        const char* name;
        EncoderConfiguration configuration;
    };
    std::vector<Case> cases;
    // Each case copies the accepted configuration and changes one field, so a refusal can be put
    // down to that field.
    auto with = [&](const char* name, auto change) {
        EncoderConfiguration c = base;
        change(c);
        cases.push_back({name, c});
    };
    with("main profile", [](EncoderConfiguration& c) { c.object_type = ObjectType::kMain; });
    with("no short blocks",
         [](EncoderConfiguration& c) { c.short_block_control = ShortBlockControl::kNoShort; });
    with("LFE in mono", [](EncoderConfiguration& c) { c.use_lfe = true; });
    // At 8000 Hz the Nyquist limit is 4000, so 4001 is the first value refused; 4000 itself is
    // accepted below.
    with("bandwidth above Nyquist", [](EncoderConfiguration& c) { c.bandwidth_hz = 4001; });
    with("quality above 1000", [](EncoderConfiguration& c) { c.quality = 1001; });
    for (const Case& c : cases)
        EXPECT_FALSE(encoder->set_configuration(c.configuration)) << c.name;

    EncoderConfiguration recording = base;
    recording.use_tns = false;
    recording.bandwidth_hz = 4000;
    recording.output_format = OutputFormat::kRaw;
    EXPECT_TRUE(encoder->set_configuration(recording));
    EXPECT_EQ(encoder->configuration().bandwidth_hz, 4000u);

    std::vector<uint8_t> out(encoder->max_output_bytes());
    // This call returns no bytes, yet it already counts as the start of encoding and fixes the
    // configuration.
    EXPECT_EQ(
        encoder->encode(tone_frame(0).data(), 1024, out.data(), static_cast<uint32_t>(out.size())),
        0);
    // These values came from the encoder itself, so the refusal is due to the timing and not to a
    // setting.
    EXPECT_FALSE(encoder->set_configuration(base)) << "the configuration is fixed once encoding";
}

TEST(FaacShapedEncoder, RefusesBadInput) {
    auto encoder = Encoder::open(8000, 2);
    ASSERT_TRUE(encoder);
    std::vector<uint8_t> out(encoder->max_output_bytes());
    const std::vector<int16_t> samples(4096, 0);
    const auto capacity = static_cast<uint32_t>(out.size());
    // Two channels of 1024 make 2048 the limit, and a count must be a whole number of pairs.
    EXPECT_EQ(encoder->encode(samples.data(), 2049, out.data(), capacity), -1) << "too many";
    EXPECT_EQ(encoder->encode(samples.data(), 3, out.data(), capacity), -1) << "half a pair";
    EXPECT_EQ(encoder->encode(samples.data(), 2048, nullptr, capacity), -1) << "no output";
    // A null input is an error when the count is not zero; with zero it would mean a flush.
    EXPECT_EQ(encoder->encode(static_cast<const int16_t*>(nullptr), 2, out.data(), capacity), -1);
}

// A frame that does not fit the caller's buffer is reported and kept.
TEST(FaacShapedEncoder, AFrameLargerThanTheBufferWaits) {
    auto encoder = Encoder::open(8000, 1);
    ASSERT_TRUE(encoder);
    std::vector<uint8_t> out(encoder->max_output_bytes());
    const auto capacity = static_cast<uint32_t>(out.size());
    ASSERT_EQ(encoder->encode(tone_frame(0).data(), 1024, out.data(), capacity), 0);
    // The capacity of one byte causes this -1. Unlike the -1 after a flush it does not end the
    // stream, and the next call gets bytes with the full buffer.
    EXPECT_EQ(encoder->encode(tone_frame(1024).data(), 1024, out.data(), 1), -1);
    EXPECT_GT(encoder->encode(static_cast<const float*>(nullptr), 0, out.data(), capacity), 0);
}

// ADTS headers as written from the header's layout: sync word, ID (0
// MPEG-4, 1 MPEG-2), no CRC, profile LC (1), frequency index 11 (8000 Hz),
// mono, the frame's length with its header, variable-rate fullness 0x7FF.
TEST(FaacShapedEncoder, AdtsHeaders) {
    struct Case {
        MpegVersion version;
        uint8_t second_byte;
    };
    // The second byte holds the last four sync bits, the ID bit, two layer bits of 0 and a 1 for
    // no CRC. The ID bit is 0x08, the difference between 0xF1 and 0xF9.
    for (const Case c : {Case{MpegVersion::kMpeg4, 0xF1}, Case{MpegVersion::kMpeg2, 0xF9}}) {
        auto encoder = Encoder::open(8000, 1);
        ASSERT_TRUE(encoder);
        EncoderConfiguration configuration = encoder->configuration();
        configuration.output_format = OutputFormat::kAdts;
        configuration.mpeg_version = c.version;
        ASSERT_TRUE(encoder->set_configuration(configuration));
        std::vector<uint8_t> out(encoder->max_output_bytes());
        const auto capacity = static_cast<uint32_t>(out.size());
        ASSERT_EQ(encoder->encode(tone_frame(0).data(), 1024, out.data(), capacity), 0);
        const int32_t bytes = encoder->encode(tone_frame(1024).data(), 1024, out.data(), capacity);
        // The header without a CRC takes seven bytes, so more than that proves there is a payload.
        ASSERT_GT(bytes, 7);
        EXPECT_EQ(out[0], 0xFF);
        EXPECT_EQ(out[1], c.second_byte);
        // 0x6C is 01 1011 0 0: profile 1, frequency index 11, the private bit, and the top bit of
        // the channel configuration.
        EXPECT_EQ(out[2], 0x6C);
        // The mask leaves out the low two bits, which already belong to the frame length.
        EXPECT_EQ(out[3] & 0xFC, 0x40);
        // The 13-bit length is spread over three bytes as 2 + 8 + 3 bits. A frame of 300 bytes
        // would store 0, 37 and 4, and 37 * 8 + 4 gives 300 again.
        const int32_t length = (out[3] & 3) << 11 | out[4] << 3 | out[5] >> 5;
        EXPECT_EQ(length, bytes);
        EXPECT_EQ((out[5] & 0x1F) << 6 | out[6] >> 2, 0x7FF);
        // The field stores the number of raw data blocks less one.
        EXPECT_EQ(out[6] & 3, 0) << "one raw data block";
    }
}

}  // namespace
