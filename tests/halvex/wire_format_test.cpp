// Golden bytes of the link's packets, written from the documented layouts,
// and the checks applied to what peers send.
#include <gtest/gtest.h>

#include <vector>

#include "halvex/wire/connection_word.h"
#include "halvex/wire/control_header.h"
#include "halvex/wire/link_packets.h"
#include "halvex/wire/media_header.h"
#include "halvex/wire/setup_packets.h"
#include "tests/halvex/hex_bytes.h"

namespace {

using namespace halvex::wire;
using halvex_test::concat;
using halvex_test::hex_bytes;
using halvex_test::text_bytes;
using halvex_test::zeros;

template <size_t N>
std::vector<uint8_t> vec(const std::array<uint8_t, N>& a) {
    // The array's iterators do not convert to uint8_t, so the braces pick the range constructor
    // and copy the N bytes instead of making a two-element vector.
    return {a.begin(), a.end()};
}

constexpr SessionId kSession = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

TEST(WireGolden, KeepAliveIs104BytesOfClassOneCommand14) {
    // The length 0x54 is 84, and 20 header bytes plus 84 zeros give the 104 of the name. The
    // command is little-endian, the length big-endian.
    const auto expected =
        concat({hex_bytes("01234567 89ABCC01 50 00 0E00 00000000 00000054"), zeros(84)});
    EXPECT_EQ(vec(encode_keep_alive()), expected);
}

TEST(WireGolden, NatProbeRequestIsAnAnonymousHeaderWithoutPayload) {
    EXPECT_EQ(vec(encode_nat_probe_request()),
              hex_bytes("01234567 89ABCC01 10 00 0100 00000000 00000000"));
}

TEST(WireGolden, PunchPacketCarriesSessionIdentifierUserAndDigest) {
    // Digest: md5sum over the 16 session bytes, "admin" padded to 20 bytes and
    // "secret123" gives bf2c50ff5c0ae9770791ad7b2cf94de5.
    const auto packet = encode_punch_packet(kSession, "ZEP0123456789AB", "admin", "secret123");
    ASSERT_TRUE(packet);
    // The payload is 16 session bytes, 32 for the identifier, 20 for the user and 16 for the
    // digest, 84 in all; short texts are filled up with zeros.
    const auto expected = concat({
        hex_bytes("01234567 89ABCC01 50 00 0D00 00000000 00000054"),
        hex_bytes("000102030405060708090a0b0c0d0e0f"),
        text_bytes("ZEP0123456789AB"),
        zeros(32 - 15),
        text_bytes("admin"),
        zeros(20 - 5),
        hex_bytes("bf2c50ff5c0ae9770791ad7b2cf94de5"),
    });
    EXPECT_EQ(vec(*packet), expected);
}

TEST(WireGolden, PunchWithoutUserIsAnonymousWithZeroUserAndDigest) {
    const auto packet = encode_punch_packet(kSession, "DEV1", "", "secret123");
    ASSERT_TRUE(packet);
    EXPECT_EQ((*packet)[8], 0x10) << "class 0, client bit";
    // Offset 68 is 20 + 16 + 32, the start of the user field; the 36 bytes from there are user and
    // digest. The password passed in leaves no trace when the user is empty.
    EXPECT_EQ(std::vector<uint8_t>(packet->begin() + 68, packet->end()), zeros(36));
}

TEST(WireGolden, PunchWithUserButNoPasswordHasAZeroDigest) {
    const auto packet = encode_punch_packet(kSession, "DEV1", "admin", "");
    ASSERT_TRUE(packet);
    EXPECT_EQ((*packet)[8], 0x50);
    EXPECT_EQ(std::vector<uint8_t>(packet->begin() + 88, packet->end()), zeros(16));
}

// Names are refused, not cut: 33 and 21 characters fail, while 32 and 20 fill their fields to the
// last byte and pass, with no room kept for a terminator.
TEST(WireGolden, PunchRefusesNamesThatDoNotFitTheirFields) {
    EXPECT_FALSE(encode_punch_packet(kSession, std::string(33, 'D'), "admin", "x"));
    EXPECT_FALSE(encode_punch_packet(kSession, "DEV", std::string(21, 'u'), "x"));
    EXPECT_TRUE(encode_punch_packet(kSession, std::string(32, 'D'), std::string(20, 'u'), "x"));
}

TEST(WireGolden, LanRequestForTwoLocalAddresses) {
    const LinkCandidate local[] = {{0xC0A8010A, 40000, candidate_kind::kAddress},
                                   {0x0A000005, 40000, candidate_kind::kAddress}};
    // The length 0x24 is 36: 16 session bytes, the 4-byte word and two candidates of 8 bytes each.
    // Candidate address and port are big-endian, so port 40000 appears as 9C40.
    const auto packet = encode_lan_connect_request(kSession, local);
    ASSERT_TRUE(packet);
    // Word: mode 1 (bit 30), TCP (bit 29), NAT type 1 (bit 26), 2 candidates
    // in bits 14-17: 0x64008000, little-endian.
    const auto expected = concat({
        hex_bytes("01234567 89ABCC01 90 00 0C00 00000000 00000024"),
        hex_bytes("000102030405060708090a0b0c0d0e0f"),
        hex_bytes("00800064"),
        hex_bytes("C0A8010A 9C40 0000"),
        hex_bytes("0A000005 9C40 0000"),
    });
    EXPECT_EQ(*packet, expected);
}

TEST(WireGolden, ServerRequestCarriesIdentifierWordAndBothCandidateGroups) {
    // The candidate counts are left unset here; the encoder fills them in from the sizes of the
    // two groups, 2 and 1.
    ConnectionWord word;
    word.mode = static_cast<uint8_t>(LinkMode::kUdp);
    word.nat_type = nat_type::kBehindNat;
    word.port_preserved = true;
    const LinkCandidate first[] = {{0xC0A80102, 20258, candidate_kind::kAddress},
                                   {0x5DB8D822, 20258, candidate_kind::kUpnpMapped}};
    const LinkCandidate reflexive[] = {{0x5DB8D822, 61000, candidate_kind::kAddress}};
    // The bits add up to 0x92009000, stored little-endian as 00 90 00 92. The length 0x4C is 76:
    // 32 for the identifier, 4 for the word, 16 zero bytes and three candidates of 8. The kind is
    // little-endian, unlike the address and port before it.
    const auto packet = encode_server_connect_request("ZEP0123456789AB", word, first, reflexive);
    ASSERT_TRUE(packet);
    // 0x80000000 mode 2 | 0x10000000 type 4 | 0x02000000 port kept | 2 << 14 | 1 << 12
    const auto expected = concat({
        hex_bytes("01234567 89ABCC01 50 00 0B00 00000000 0000004C"),
        text_bytes("ZEP0123456789AB"),
        zeros(17),
        hex_bytes("00900092"),
        zeros(16),
        hex_bytes("C0A80102 4F22 0000"),
        hex_bytes("5DB8D822 4F22 0100"),
        hex_bytes("5DB8D822 EE48 0000"),
    });
    EXPECT_EQ(*packet, expected);
}

TEST(WireGolden, MediaHeaderMixesMarkersFlagsAndBigEndianFields) {
    // The flag byte holds the channel shifted left by one between two marker bits: channel 1 gives
    // 0x02, and a whole packet sets both 0x80 and 0x01, which makes 0x83. The middle packet below
    // on channel 31 has neither marker, so it is 31 * 2 = 0x3E.
    const auto h = make_media_header(1, FramePosition::kWhole, 1, 0x1234, 0x0100, 0xDEADBEEF);
    EXPECT_EQ(vec(encode_media_header(h)), hex_bytes("AA55 01 83 1234 0100 DEADBEEF"));
    const auto mid = make_media_header(31, FramePosition::kMiddle, 2, 7, 3, 0);
    EXPECT_EQ(vec(encode_media_header(mid)), hex_bytes("AA55 02 3E 0007 0003 00000000"));
    const auto decoded = decode_media_header(hex_bytes("AA55 01 83 1234 0100 DEADBEEF"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, h);
    EXPECT_TRUE(decoded->is_start());
    EXPECT_TRUE(decoded->is_end());
    EXPECT_EQ(decoded->channel(), 1);
}

TEST(WireGolden, ControlHeaderDecodesEachFieldInItsOwnByteOrder) {
    // Byte B3 carries several fields: class 2 in the top two bits, the response bit 0x20 and
    // channel 3 in the low nibble. The command 10 01 reads little-endian as 0x0110, whereas
    // sequence and length are big-endian, 0x102 and 1000.
    const auto h =
        decode_control_header(hex_bytes("01234567 89ABCC07 B3 05 1001 00000102 000003E8"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->version, 7);
    EXPECT_EQ(h->channel(), 3);
    EXPECT_TRUE(h->is_response());
    EXPECT_TRUE(h->is_last_chunk());
    EXPECT_EQ(h->packet_class(), PacketClass::kLan);
    EXPECT_EQ(h->status, 5);
    EXPECT_EQ(h->command, 0x0110);
    EXPECT_EQ(h->sequence, 0x102u);
    EXPECT_EQ(h->length, 1000u);
    EXPECT_EQ(vec(encode_control_header(*h)),
              hex_bytes("01234567 89ABCC07 B3 05 1001 00000102 000003E8"));
}

struct RecogniserCase {
    const char* name;
    const char* first_eight;
    bool control;
};

class ControlRecogniser : public ::testing::TestWithParam<RecogniserCase> {};

TEST_P(ControlRecogniser, AcceptsOnlyTheMagicsWithAZeroHighNibble) {
    const auto& c = GetParam();
    // Twelve zeros bring the block to a full 20-byte header, so the magic alone decides and a
    // short block cannot be the reason for a refusal.
    const auto bytes = concat({hex_bytes(c.first_eight), zeros(12)});
    EXPECT_EQ(has_control_magic(bytes), c.control);
    EXPECT_EQ(decode_control_header(bytes).has_value(), c.control);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlRecogniser,
    ::testing::Values(RecogniserCase{"version1", "01234567 89ABCC01", true},
                      RecogniserCase{"version0", "01234567 89ABCC00", true},
                      RecogniserCase{"version15", "01234567 89ABCC0F", true},
                      RecogniserCase{"highNibble1", "01234567 89ABCC10", false},
                      RecogniserCase{"highNibbleF", "01234567 89ABCCF1", false},
                      RecogniserCase{"magic1Byte3", "01234568 89ABCC01", false},
                      RecogniserCase{"magic2Byte6", "01234567 89ABCD01", false},
                      RecogniserCase{"magic2Byte4", "01234567 88ABCC01", false},
                      RecogniserCase{"media", "AA550183 12340100", false},
                      RecogniserCase{"byteSwapped", "67452301 01CCAB89", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WireRecogniser, ShortBlocksAreNeverHeaders) {
    // 18 of 20 header bytes, then 11 of 12 for media; the last line has the full length but a
    // wrong second marker byte.
    EXPECT_FALSE(decode_control_header(hex_bytes("01234567 89ABCC01 50 00 0E00 00000000 0000")));
    EXPECT_FALSE(decode_media_header(hex_bytes("AA55 01 83 1234 0100 DEADBE")));
    EXPECT_FALSE(decode_media_header(hex_bytes("AA56 01 83 1234 0100 DEADBEEF")));
}

struct WordCase {
    uint32_t word;
    ConnectionWord fields;
};

TEST(ConnectionWordLayout, FieldsSitInTheirDocumentedBits) {
    // In the fourth word 0x96000000 is mode 2 (0x80000000), NAT type 5 (5 << 26 = 0x14000000) and
    // the port-kept bit 0x02000000; the shifts supply the three remaining fields. 15 and 3 are the
    // largest counts their 4 and 2 bits can hold.
    const WordCase cases[] = {
        {0x40000000, {1, false, 0, false, 0, 0, 0}},
        {0x64008000, {1, true, 1, false, 0, 2, 0}},
        {0xE0000000, {3, true, 0, false, 0, 0, 0}},
        {0x96000000 | (5u << 18) | (15u << 14) | (3u << 12), {2, false, 5, true, 5, 15, 3}},
        {0x0000C000 | (1u << 12), {0, false, 0, false, 0, 3, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectionWord::decode(c.word), c.fields) << std::hex << c.word;
        EXPECT_EQ(c.fields.encode(), c.word) << std::hex << c.word;
    }
    EXPECT_EQ(ConnectionWord::decode(0x0000FFFF).encode(), 0x0000F000u) << "bits 0-11 are 0";
}

TEST(SetupAnswers, ServerAnswerCandidatesAreBoundedByThePayload) {
    // The word promises 15 + 3 candidates, the payload carries two.
    const auto payload = concat({hex_bytes("00F00380"),  // mode 2, 15 + 3 candidates
                                 hex_bytes("000102030405060708090a0b0c0d0e0f"), zeros(8),
                                 hex_bytes("C0A80102 4F22 0000"), hex_bytes("5DB8D822 4F22 0100"),
                                 hex_bytes("0102")});
    // The fixed part is 4 + 16 + 8 = 28 bytes, so two whole candidates fit behind it and the 2
    // stray bytes are ignored. candidate_count() still reports the promised 18; code that walks
    // the list must use candidates.count. One byte less than 28, as in the last check, is refused.
    const auto answer = decode_server_connect_answer(payload);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->device_word.candidate_count(), 18u);
    ASSERT_EQ(answer->candidates.count, 2u);
    EXPECT_EQ(answer->candidates.items[1], (LinkCandidate{0x5DB8D822, 20258, 1}));
    EXPECT_EQ(answer->session, kSession);
    EXPECT_FALSE(decode_server_connect_answer(zeros(27)));
}

TEST(SetupAnswers, ServerAnswerCandidatesAreBoundedByTheList) {
    std::vector<uint8_t> payload = concat({hex_bytes("00F00380"), zeros(24)});
    // Thirty candidates are more than the 18 the word announces, so the payload is not the limit
    // here and the list stops at its own capacity.
    for (int i = 0; i < 30; ++i) {
        const auto c = hex_bytes("0A000001 1F40 0000");
        payload.insert(payload.end(), c.begin(), c.end());
    }
    const auto answer = decode_server_connect_answer(payload);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->candidates.count, kMaxCandidates);
}

TEST(SetupAnswers, LanAnswerReadsWordAtOffset48AndCandidatesBehindIt) {
    const auto payload = concat({zeros(48), hex_bytes("00400040"),  // mode 1, 1 candidate
                                 hex_bytes("C0A8010B 2710 0000"), hex_bytes("C0A8010C 2710 0000")});
    // The word is 0x40004000: mode 1 and a count of 1, so the second candidate present in the
    // payload is not read. Offset 48 plus the 4-byte word makes 52 the shortest answer, and 51 is
    // refused.
    const auto answer = decode_lan_connect_answer(payload);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->device_word.mode, 1);
    ASSERT_EQ(answer->candidates.count, 1u);
    EXPECT_EQ(answer->candidates.items[0], (LinkCandidate{0xC0A8010B, 10000, 0}));
    EXPECT_FALSE(decode_lan_connect_answer(zeros(51)));
}

TEST(SetupAnswers, ReplyCheckTellsBadRepliesFromRefusals) {
    // A usable reply has the response bit in byte 8, the expected command and a payload as long as
    // its length says. A refusal passes those checks and hands its status, here 7, to the caller;
    // a failed check gives kBadReply instead.
    const auto good = hex_bytes("01234567 89ABCC01 30 00 0B00 00000000 00000002 AAAA");
    EXPECT_EQ(check_setup_reply(good, command::kServerConnect).result, 0);
    EXPECT_EQ(check_setup_reply(good, command::kServerConnect).payload.size(), 2u);
    EXPECT_EQ(check_setup_reply(good, command::kLanConnect).result, kBadReply);
    const auto refused = hex_bytes("01234567 89ABCC01 30 07 0B00 00000000 00000000");
    EXPECT_EQ(check_setup_reply(refused, command::kServerConnect).result, 7);
    const auto request = hex_bytes("01234567 89ABCC01 10 00 0B00 00000000 00000000");
    EXPECT_EQ(check_setup_reply(request, command::kServerConnect).result, kBadReply);
    const auto truncated = hex_bytes("01234567 89ABCC01 30 00 0B00 00000000 00000010 AAAA");
    EXPECT_EQ(check_setup_reply(truncated, command::kServerConnect).result, kBadReply);
    EXPECT_EQ(check_setup_reply(zeros(19), command::kServerConnect).result, kBadReply);
}

TEST(SetupAnswers, NatProbeAnswerNeedsItsExactLength) {
    const auto answer = hex_bytes(
        "01234567 89ABCC01 30 00 0100 00000000 00000010"
        "C6336401 EA60 0000 C6336402 0D98 0000");
    const auto a = decode_nat_probe_answer(answer);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->mapped_ip, 0xC6336401u);
    EXPECT_EQ(a->mapped_port, 60000);
    EXPECT_EQ(a->alternate_ip, 0xC6336402u);
    EXPECT_EQ(a->alternate_port, 3480);
    auto longer = answer;
    longer.push_back(0);
    EXPECT_FALSE(decode_nat_probe_answer(longer)) << "length + 20 must equal the datagram";
    auto other = answer;
    other[10] = 2;
    EXPECT_FALSE(decode_nat_probe_answer(other));
}

TEST(LinkPackets, PunchAnswerIsAResponseOfClassZeroToCommand13) {
    const auto ok = hex_bytes("01234567 89ABCC01 30 00 0D00 00000000 00000010");
    auto block = concat({ok, vec(kSession)});
    const auto a = decode_punch_answer(block);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 0);
    EXPECT_EQ(a->payload.size(), 16u);
    // A nonzero status still decodes: the refusal is data for the caller, not a malformed packet.
    block[9] = 10;
    EXPECT_EQ(decode_punch_answer(block)->status, 10);
    block[8] = 0x70;  // class 1
    EXPECT_FALSE(decode_punch_answer(block));
    block[8] = 0x10;  // not a response
    EXPECT_FALSE(decode_punch_answer(block));
}

TEST(LinkPackets, PunchBodyRoundTrips) {
    const auto packet = encode_punch_packet(kSession, "DEV42", "admin", "pw");
    ASSERT_TRUE(packet);
    const auto body = decode_punch_body(std::span<const uint8_t>(*packet).subspan(20));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->session, kSession);
    EXPECT_EQ(body->device_id[4], '2');
    EXPECT_EQ(body->device_id[5], 0);
    // The digest covers the user padded with zeros to the whole field, so the comparison needs a
    // zeroed UserField and not the bare text.
    UserField user{};
    user[0] = 'a', user[1] = 'd', user[2] = 'm', user[3] = 'i', user[4] = 'n';
    EXPECT_EQ(body->digest, punch_digest(kSession, user, "pw"));
}

TEST(LinkPackets, DeviceEventNeedsItsCode) {
    EXPECT_FALSE(decode_device_event(hex_bytes("010203")));
    const auto e = decode_device_event(hex_bytes("02000000"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 2);
    EXPECT_TRUE(e->data.empty());
    const auto neg = decode_device_event(hex_bytes("FFFFFFFF 0A0B"));
    // The code is a signed 32-bit little-endian number and whatever follows it is data.
    EXPECT_EQ(neg->code, -1);
    EXPECT_EQ(neg->data.size(), 2u);
}

}  // namespace
