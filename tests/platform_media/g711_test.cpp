// G.711: the expansions against ffmpeg, the compressions against the
// firmware's rule (an independent transcription) and their properties for
// every 16-bit input, and the distance to ffmpeg's encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "platform/media/voice/g711.h"
#include "tests/platform_media/media_tools.h"

namespace {

using namespace platform::voice;

std::vector<int16_t> every_sample() {
    std::vector<int16_t> all;
    for (int v = -32768; v <= 32767; ++v)
        all.push_back(static_cast<int16_t>(v));
    return all;
}

int bit_length(int v) {
    int n = 0;
    for (; v > 0; v >>= 1)
        ++n;
    return n;
}

// The A-law rule written from its description: the 13-bit value, negative
// values mirrored as -v - 1, the segment from the highest bit set.
uint8_t alaw_rule(int16_t sample) {
    const int mag = (sample >= 0 ? sample : ~sample) >> 3;
    const int seg = std::max(0, bit_length(mag) - 5);
    if (seg > 7) return sample >= 0 ? 0x7F ^ 0xD5 : 0x7F ^ 0x55;
    const int quant = (seg == 0 ? mag >> 1 : mag >> seg) & 0x0F;
    return static_cast<uint8_t>((seg << 4 | quant) ^ (sample >= 0 ? 0xD5 : 0x55));
}

// The mu-law rule: the 14-bit value, magnitude clipped at 8159, bias 33.
uint8_t ulaw_rule(int16_t sample) {
    const int v = sample >> 2;
    const int mask = v < 0 ? 0x7F : 0xFF;
    const int mag = std::min(std::abs(v), 8159) + 33;
    const int seg = bit_length(mag) - 6;
    if (seg > 7) return static_cast<uint8_t>(0x7F ^ mask);
    return static_cast<uint8_t>((seg << 4 | ((mag >> (seg + 1)) & 0x0F)) ^ mask);
}

struct Law {
    const char* name;
    uint8_t (*encode)(int16_t);
    int16_t (*decode)(uint8_t);
    uint8_t (*rule)(int16_t);
    const char* ffmpeg_format;  // raw format and codec name of ffmpeg
    const char* ffmpeg_codec;
};

uint8_t alaw_enc(int16_t s) {
    return alaw_encode(s);
}
int16_t alaw_dec(uint8_t c) {
    return alaw_decode(c);
}
uint8_t ulaw_enc(int16_t s) {
    return ulaw_encode(s);
}
int16_t ulaw_dec(uint8_t c) {
    return ulaw_decode(c);
}

class G711Test : public testing::TestWithParam<Law> {};

TEST_P(G711Test, CompressionFollowsTheRuleForEverySample) {
    const Law& law = GetParam();
    for (int v = -32768; v <= 32767; ++v) {
        const auto s = static_cast<int16_t>(v);
        ASSERT_EQ(law.encode(s), law.rule(s)) << law.name << " sample " << v;
    }
}

TEST_P(G711Test, CompressionIsMonotonicAndStaysInItsCell) {
    const Law& law = GetParam();
    int previous = law.decode(law.encode(-32768));
    for (int v = -32767; v <= 32767; ++v) {
        const int level = law.decode(law.encode(static_cast<int16_t>(v)));
        ASSERT_GE(level, previous) << law.name << " sample " << v;
        previous = level;
    }
    // Every reconstruction level encodes back to its own code (mu-law has
    // two codes for 0; 0xFF is the one the encoder picks).
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<uint8_t>(c);
        if (std::string(law.name) == "mu-law" && code == 0x7F) continue;
        EXPECT_EQ(law.encode(law.decode(code)), code) << law.name << " code " << c;
    }
}

TEST_P(G711Test, ExpansionEqualsFfmpegForAllCodes) {
    const Law& law = GetParam();
    std::vector<uint8_t> codes(256);
    for (int c = 0; c < 256; ++c)
        codes[c] = static_cast<uint8_t>(c);
    const std::vector<int16_t> ffmpeg =
        mediatest::ffmpeg_decode(codes, {"-f", law.ffmpeg_format, "-ar", "8000", "-ac", "1"});
    ASSERT_EQ(ffmpeg.size(), 256u);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(law.decode(static_cast<uint8_t>(c)), ffmpeg[c]) << law.name << " code " << c;
    }
}

TEST_P(G711Test, CompressionIsWithinOneLevelOfFfmpeg) {
    const Law& law = GetParam();
    const std::vector<int16_t> all = every_sample();
    const std::vector<uint8_t> ffmpeg =
        mediatest::ffmpeg_encode(all, {"-c:a", law.ffmpeg_codec, "-f", law.ffmpeg_format});
    ASSERT_EQ(ffmpeg.size(), all.size());
    // Levels in order; a code's rank is the place of its level.
    std::vector<int> levels;
    for (int c = 0; c < 256; ++c)
        levels.push_back(law.decode(static_cast<uint8_t>(c)));
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    auto rank = [&](uint8_t code) {
        return std::lower_bound(levels.begin(), levels.end(), law.decode(code)) - levels.begin();
    };
    int differing = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const uint8_t ours = law.encode(all[i]);
        ASSERT_LE(std::abs(rank(ours) - rank(ffmpeg[i])), 1) << law.name << " sample " << all[i];
        differing += ours != ffmpeg[i];
    }
    RecordProperty("codes_differing_from_ffmpeg", differing);
}

INSTANTIATE_TEST_SUITE_P(
    Laws, G711Test,
    testing::Values(Law{"A-law", alaw_enc, alaw_dec, alaw_rule, "alaw", "pcm_alaw"},
                    Law{"mu-law", ulaw_enc, ulaw_dec, ulaw_rule, "mulaw", "pcm_mulaw"}),
    [](const auto& info) { return std::string(info.param.name) == "A-law" ? "ALaw" : "MuLaw"; });

TEST(G711, DocumentedValues) {
    EXPECT_EQ(alaw_decode(0xD5), 8);
    EXPECT_EQ(alaw_decode(0x55), -8);
    EXPECT_EQ(ulaw_decode(0xFF), 0);
    // The extremes land in the last segment, not beyond it.
    EXPECT_EQ(alaw_encode(32767), 0xAA);
    EXPECT_EQ(alaw_encode(-32768), 0x2A);
    EXPECT_EQ(ulaw_encode(32767), 0x80);
    EXPECT_EQ(ulaw_encode(-32768), 0x00);
    // Negative values mirror as -v - 1: -1 and -8 share the first cell.
    EXPECT_EQ(alaw_encode(-1), 0x55);
    EXPECT_EQ(alaw_encode(-8), 0x55);
    EXPECT_EQ(alaw_encode(-9), 0x55);
}

}  // namespace
