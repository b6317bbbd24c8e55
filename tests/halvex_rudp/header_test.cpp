// The 12-byte header, byte for byte, and what counts as one of ours.
#include <gtest/gtest.h>

#include <vector>

#include "halvex/rudp/packet_header.h"

namespace halvex::rudp {
namespace {

struct GoldenCase {
    const char* name;
    PacketHeader header;
    std::vector<uint8_t> bytes;
};

const GoldenCase kGolden[] = {
    // Connect request: first sequence 0, the full window of 127 slots.
    {"connect", {0x80, 127, 0, 0, 0}, {0x80, 0x80, 0x7F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
    // Connect reply: own first sequence, the requester's first sequence acknowledged.
    {"reply",
     {0x90, 127, 0, 0x01020304, 0xA0B0C0D0},
     {0x80, 0x90, 0x7F, 0x00, 0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0}},
    // Pure acknowledgement on stream 1 with three holes: 0x10 | 3 << 1.
    {"ack with holes",
     {0x16, 42, 1, 0x00000010, 0xFFFFFFFF},
     {0x80, 0x16, 0x2A, 0x01, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"close", {0x40, 127, 0, 7, 9}, {0x80, 0x40, 0x7F, 0x00, 0, 0, 0, 7, 0, 0, 0, 9}},
    {"reset", {0x20, 0, 0, 0, 0}, {0x80, 0x20, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
    // Data with an acknowledgement and the most holes that fit (7).
    {"data seven holes",
     {0x1E, 0, 0, 0x12345678, 0x9ABCDEF0},
     {0x80, 0x1E, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}},
};

class HeaderGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(HeaderGolden, EncodesAndDecodesByteExact) {
    const GoldenCase& c = GetParam();
    std::array<uint8_t, kHeaderSize> out{};
    encode_header(c.header, out);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), c.bytes);
    const auto back = decode_header(c.bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->control, c.header.control);
    EXPECT_EQ(back->window, c.header.window);
    EXPECT_EQ(back->stream, c.header.stream);
    EXPECT_EQ(back->sequence, c.header.sequence);
    EXPECT_EQ(back->ack, c.header.ack);
}

INSTANTIATE_TEST_SUITE_P(Rudp, HeaderGolden, ::testing::ValuesIn(kGolden), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
});

TEST(HeaderRecognition, RefusesShortAndUnmarkedDatagrams) {
    std::vector<uint8_t> eleven(11, 0x80);
    EXPECT_FALSE(decode_header(eleven).has_value());
    std::vector<uint8_t> unmarked = {0x7F, 0x10, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(decode_header(unmarked).has_value());
    // The P2P control header starts with 0x01; a media packet with 0xAA,
    // which has bit 7 set but is not looked at here beyond the marker.
    std::vector<uint8_t> control_magic = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
                                          0xCC, 0x01, 0x10, 0,    0,    0};
    EXPECT_FALSE(decode_header(control_magic).has_value());
    std::vector<uint8_t> twelve = {0x80, 0x10, 0x7F, 0, 0, 0, 0, 1, 0, 0, 0, 2};
    EXPECT_TRUE(decode_header(twelve).has_value());
}

TEST(HeaderRecognition, ClassifiesControlBytes) {
    struct Row {
        uint8_t control;
        PacketKind kind;
    };
    const Row rows[] = {
        {0x80, PacketKind::kConnect}, {0x90, PacketKind::kConnectReply},
        {0x40, PacketKind::kClose},   {0x20, PacketKind::kReset},
        {0x10, PacketKind::kData},    {0x00, PacketKind::kData},
        {0x1E, PacketKind::kData},    {0x0E, PacketKind::kData},
        {0x81, PacketKind::kInvalid}, {0x01, PacketKind::kInvalid},
        {0x41, PacketKind::kInvalid}, {0x60, PacketKind::kInvalid},
        {0xA0, PacketKind::kInvalid}, {0x30, PacketKind::kInvalid},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(classify(r.control), r.kind) << "control 0x" << std::hex << int{r.control};
    }
}

TEST(HeaderRecognition, HoleCountIsClamped) {
    EXPECT_EQ(data_control(0), 0x10);
    EXPECT_EQ(data_control(3), 0x16);
    EXPECT_EQ(data_control(7), 0x1E);
    EXPECT_EQ(data_control(12), 0x1E);
    EXPECT_EQ(data_control(-1), 0x10);
}

}  // namespace
}  // namespace halvex::rudp
