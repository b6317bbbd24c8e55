// The talk target encodes a capture block in the codec the device reported,
// and only in one it can encode.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "platform/media/voice/g711.h"
#include "veltro/device/p2p/p2p_payloads.h"
#include "veltro/device/p2p/p2p_talk_target.h"

namespace veltro {
namespace {

// Checks how raw 16-bit samples turn into talk payloads. tone_block() supplies the same input to
// each encoding test, which picks a codec with SetCodec() before calling Encode() and expects the
// number of bytes written, or -1. EncodeTalkBlock() then frames such a result for sending. The
// last test encodes nothing and compares targets by their connection alone. 960 bytes are 480
// samples, or 60 ms at 8000 Hz.
constexpr uint32_t kBlockBytes = 960;

std::vector<uint8_t> tone_block() {
    std::vector<uint8_t> block(kBlockBytes);
    for (uint32_t i = 0; i < kBlockBytes / 2; ++i) {
        const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
        // Samples go in low byte first. At i = 1 the sine gives 5656, which is 0x1618 and is
        // stored as 0x18, 0x16.
        block[2 * i] = static_cast<uint8_t>(s);
        block[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
    }
    return block;
}

struct CodecCase {
    uint32_t codec;
    int32_t encoded_bytes;  // -1: nothing is sent
};

class TalkEncode : public ::testing::TestWithParam<CodecCase> {};

TEST_P(TalkEncode, BlockInTheReportedCodec) {
    P2pTalkTarget target;
    target.SetCodec(GetParam().codec);
    const auto block = tone_block();
    std::array<uint8_t, 1024> out{};
    EXPECT_EQ(target.Encode(block.data(), kBlockBytes, out.data(), out.size()),
              GetParam().encoded_bytes);
    // A codec that cannot be encoded is still remembered: after SetCodec(49), Encode() gives -1
    // while CodecId() stays 49.
    EXPECT_EQ(target.CodecId(), GetParam().codec);
    EXPECT_EQ(IsTalkCodecSupported(GetParam().codec), GetParam().encoded_bytes > 0);
}

// Of 480 samples, 480 bytes means one byte per sample and 240 means two samples per byte.
INSTANTIATE_TEST_SUITE_P(Codecs, TalkEncode,
                         ::testing::Values(CodecCase{2, 480}, CodecCase{51, 480},
                                           CodecCase{53, 240}, CodecCase{49, -1}, CodecCase{50, -1},
                                           CodecCase{52, -1}, CodecCase{56, -1},
                                           CodecCase{60, -1}));

TEST(TalkEncode, ALawBlockIsTheTalkBlockOf481Bytes) {
    P2pTalkTarget target;
    target.SetCodec(2);
    const auto block = tone_block();
    std::array<uint8_t, 1024> out{};
    const int32_t n = target.Encode(block.data(), kBlockBytes, out.data(), out.size());
    ASSERT_EQ(n, 480);
    // Framing puts the codec byte ahead of the payload, so 480 bytes become 481 and the payload
    // starts at index 1.
    const auto talk = EncodeTalkBlock(2, std::span(out.data(), static_cast<size_t>(n)));
    ASSERT_EQ(talk.size(), 481u);
    EXPECT_EQ(talk[0], 0x02);
    // The payload is A-law of the samples, not another codec's bytes.
    std::vector<int16_t> samples(kBlockBytes / 2);
    // The cast restores the sign: bytes 0xE8, 0xE9 join to 59880, which becomes -5656.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(block[2 * i] | (block[2 * i + 1] << 8));
    std::vector<uint8_t> alaw(samples.size());
    platform::voice::alaw_encode(samples.data(), samples.size(), alaw.data());
    EXPECT_TRUE(std::equal(alaw.begin(), alaw.end(), talk.begin() + 1));
}

TEST(TalkEncode, MuLawDiffersFromALaw) {
    P2pTalkTarget a, u;
    a.SetCodec(2);
    u.SetCodec(51);
    const auto block = tone_block();
    std::array<uint8_t, 1024> out_a{}, out_u{};
    ASSERT_EQ(a.Encode(block.data(), kBlockBytes, out_a.data(), out_a.size()), 480);
    ASSERT_EQ(u.Encode(block.data(), kBlockBytes, out_u.data(), out_u.size()), 480);
    EXPECT_FALSE(std::equal(out_a.begin(), out_a.begin() + 480, out_u.begin()));
}

TEST(TalkEncode, TargetsOnTheSameConnectionAreEqual) {
    P2pTalkTarget a, b, c;
    // This is only an address to compare. No P2pConnection lives there, so nothing in this test
    // may dereference it.
    auto* conn = reinterpret_cast<P2pConnection*>(&a);
    a.SetConnection(conn);
    b.SetConnection(conn);
    c.SetConnection(nullptr);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(a.Equals(c));
}

}  // namespace
}  // namespace veltro
