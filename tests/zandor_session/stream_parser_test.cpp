// Cutting a TCP media stream into packets: any split of the bytes, junk
// between packets, and packets larger than the receive buffer, which are
// skipped by their length so the stream stays in step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zandor/session/media_packet.h"
#include "zandor/session/media_stream_parser.h"

namespace zandor {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a packet as the stream carries it: AA 55, two zero bytes, then big-endian sequence,
// payload length and time stamp, 12 bytes in all before the payload. Packet(7, 0, {0x67}) is AA 55
// 00 00 00 07 00 01 00 00 00 00 67. The length field has 16 bits, so a payload may hold at most
// 65535 bytes.
Bytes Packet(uint16_t seq, uint32_t ts, const Bytes& payload) {
    Bytes p = {0xAA, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutBe16(&p[4], seq);
    PutBe16(&p[6], static_cast<uint16_t>(payload.size()));
    PutBe32(&p[8], ts);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

class ParserCollect final : public MediaStreamParser::Handler {
public:
    void OnStreamPacket(const uint8_t* p, size_t n) override {
        // Parsing the packet again checks that the parser handed over a whole one. A failed ASSERT
        // returns from this callback alone, so the packet is missing from the lists as well. The
        // payload is copied to outlive the bytes passed in.
        MediaPacket m;
        ASSERT_TRUE(ParseMediaPacket(p, n, MediaPacketLayout::kStream, &m));
        sequences.push_back(m.sequence);
        payloads.emplace_back(m.payload, m.payload + m.payload_length);
    }
    std::vector<uint16_t> sequences;
    std::vector<Bytes> payloads;
};

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct SplitCase {
    const char* name;
    size_t chunk;
};

class StreamSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StreamSplit, EveryPacketComesOutWhateverTheChunks) {
    std::vector<Bytes> parts;
    // Payloads grow from 150 to 3000 bytes and are filled with their own number, so a shifted or
    // swapped payload is noticed. The stream is 20 x 12 + 31500 = 31740 bytes.
    for (uint16_t s = 1; s <= 20; ++s)
        parts.push_back(Packet(s, s * 40u, Bytes(s * 150u, static_cast<uint8_t>(s))));
    const Bytes stream = Join(parts);
    ParserCollect c;
    MediaStreamParser parser(c);
    // The last piece is cut to what remains: with chunks of 4096 the eighth Feed gets 31740 -
    // 28672 = 3068 bytes.
    for (size_t at = 0; at < stream.size(); at += GetParam().chunk)
        parser.Feed(stream.data() + at, std::min(GetParam().chunk, stream.size() - at));
    ASSERT_EQ(c.sequences.size(), 20u);
    for (uint16_t s = 1; s <= 20; ++s)
        EXPECT_EQ(c.payloads[s - 1], Bytes(s * 150u, static_cast<uint8_t>(s)));
    EXPECT_EQ(parser.SkippedBytes(), 0u);
}

// One byte at a time splits every header, and 7 does not divide the 12-byte header, so the cuts
// drift through it. 1 << 20 exceeds the stream and gives a single Feed.
INSTANTIATE_TEST_SUITE_P(Chunks, StreamSplit,
                         ::testing::Values(SplitCase{"bytewise", 1}, SplitCase{"odd", 7},
                                           SplitCase{"buffer", 4096}, SplitCase{"whole", 1 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamParser, JunkBeforeAPacketIsSkipped) {
    ParserCollect c;
    MediaStreamParser parser(c);
    // The first AA is followed by 9 and is no packet start. The lone AA before packet 8 makes AA
    // AA 55: a parser that dropped both bytes after the failed match would miss that packet.
    // Skipped are 5 + 1 = 6 bytes.
    const Bytes stream =
        Join({Bytes{1, 2, 3, 0xAA, 9}, Packet(7, 0, {0x67}), Bytes{0xAA}, Packet(8, 0, {0x68})});
    parser.Feed(stream.data(), stream.size());
    EXPECT_EQ(c.sequences, (std::vector<uint16_t>{7, 8}));
    EXPECT_EQ(parser.SkippedBytes(), 6u);
}

TEST(StreamParser, APacketLargerThanTheBufferIsSkippedByItsLength) {
    // Its payload holds what looks like a packet: a parser that lost step
    // would hand that out.
    Bytes payload(9000, 0x5A);
    const Bytes decoy = Packet(99, 0, {'B', 'O', 'G', 'U', 'S'});
    std::copy(decoy.begin(), decoy.end(), payload.begin() + 5000);
    const Bytes stream = Join(
        {Packet(1, 0, {0x67}), Packet(2, 0, payload), Packet(3, 0, {0x68}), Packet(4, 0, {0x65})});
    // In small chunks the large packet spans many Feed calls, so the count of bytes left to skip
    // must survive from one call to the next.
    for (size_t chunk : {size_t{1}, size_t{1000}, stream.size()}) {
        ParserCollect c;
        MediaStreamParser parser(c);
        for (size_t at = 0; at < stream.size(); at += chunk)
            parser.Feed(stream.data() + at, std::min(chunk, stream.size() - at));
        EXPECT_EQ(c.sequences, (std::vector<uint16_t>{1, 3, 4})) << "chunk " << chunk;
        EXPECT_EQ(parser.OversizePackets(), 1u);
        // The large packet's header counts as skipped too: 12 + 9000 bytes.
        EXPECT_EQ(parser.SkippedBytes(), 12u + 9000u);
    }
}

}  // namespace
}  // namespace zandor
