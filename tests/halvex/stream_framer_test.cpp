// The stream framer: packets out of a byte stream that arrives in arbitrary
// pieces, with garbage in between and lengths that no buffer can hold.
#include "halvex/wire/stream_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halvex/wire/control_header.h"
#include "halvex/wire/media_header.h"
#include "tests/halvex/hex_bytes.h"

namespace {

using namespace halvex::wire;
using halvex_test::concat;
using halvex_test::hex_bytes;

// The length field is computed from the payload, so what this builds is consistent by
// construction; cases that need a wrong length write the header bytes by hand. The sequence number
// is a fixed 9 since no test looks at it.
std::vector<uint8_t> control_packet(uint16_t cmd, std::vector<uint8_t> payload) {
    return encode_control_packet(
        make_request_header(PacketClass::kClient, cmd, 9, static_cast<uint32_t>(payload.size())),
        payload);
}

std::vector<uint8_t> media_packet(uint16_t seq, std::vector<uint8_t> data) {
    // The data size is narrowed to 16 bits, so data must stay below 65536 bytes or the header
    // would claim less than follows.
    const auto h = encode_media_header(make_media_header(0, FramePosition::kWhole, 1, seq,
                                                         static_cast<uint16_t>(data.size()), 77));
    return concat({{h.begin(), h.end()}, data});
}

// What the framer made of a stream: "M<seq>" for media, "C<cmd>" for control.
struct Outcome {
    // Each entry also ends in a colon and the payload size, as in "M5:2" for sequence 5 with two
    // bytes of data.
    std::vector<std::string> packets;
    bool framing_error = false;
    uint64_t skipped = 0;
};

// Feeds the stream in steps of at most piece bytes and drains the framer before each step. It ends
// on a framing error, when the stream is used up, or when the framer offers no room.
Outcome run(const std::vector<uint8_t>& stream, size_t piece,
            size_t capacity = kReceiveBufferSize) {
    StreamFramer framer(capacity);
    Outcome out;
    size_t pos = 0;
    for (;;) {
        FramedPacket p;
        StreamFramer::Status st;
        while ((st = framer.next(p)) == StreamFramer::Status::kPacket) {
            if (p.kind == PacketKind::kMedia) {
                out.packets.push_back("M" + std::to_string(p.media.sequence) + ":" +
                                      std::to_string(p.payload.size()));
            } else {
                out.packets.push_back("C" + std::to_string(p.control.command) + ":" +
                                      std::to_string(p.payload.size()));
            }
        }
        if (st == StreamFramer::Status::kFramingError) {
            out.framing_error = true;
            break;
        }
        // Tested only after the drain, so packets completed by the last commit are still
        // collected.
        if (pos >= stream.size()) break;
        const auto room = framer.free_space();
        // With no room n would be 0 and the loop would never advance.
        if (room.empty()) break;
        const size_t n = std::min({piece, room.size(), stream.size() - pos});
        std::copy_n(stream.begin() + static_cast<ptrdiff_t>(pos), n, room.begin());
        framer.commit(n);
        pos += n;
    }
    out.skipped = framer.skipped_bytes();
    return out;
}

struct FramerCase {
    const char* name;
    std::vector<uint8_t> stream;
    std::vector<std::string> packets;
    bool framing_error;
    uint64_t skipped;
};

class Framer : public ::testing::TestWithParam<FramerCase> {};

TEST_P(Framer, SplitsTheStreamWhateverThePieceSize) {
    const auto& c = GetParam();
    // A piece of 1 splits every header at every byte, 20 is exactly one control header, and 4096
    // delivers all but the largest stream of the table in one go.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{20}, size_t{4096}}) {
        const Outcome out = run(c.stream, piece);
        EXPECT_EQ(out.packets, c.packets) << "piece " << piece;
        EXPECT_EQ(out.framing_error, c.framing_error) << "piece " << piece;
        EXPECT_EQ(out.skipped, c.skipped) << "piece " << piece;
    }
}

const auto kCmd = control_packet(300, {1, 2, 3});
const auto kMedia = media_packet(5, {9, 9});
const auto kKeepAliveLike = control_packet(14, std::vector<uint8_t>(84, 0));

// The last garbage run has 9 bytes but counts 8, because its final AA may be the first half of a
// media marker. A length of FFFFFFF0 plus the 20-byte header would wrap to 4 in 32 bits and look
// tiny. 1FED is 8173, which with the header makes 8193, one more than the 8192-byte buffer, while
// a payload of 8172 fills it exactly. After a framing error the valid packet behind it is not
// delivered.
INSTANTIATE_TEST_SUITE_P(
    Table, Framer,
    ::testing::Values(
        FramerCase{"controlThenMedia", concat({kCmd, kMedia}), {"C300:3", "M5:2"}, false, 0},
        FramerCase{"emptyPayloads",
                   concat({control_packet(15, {}), media_packet(0, {})}),
                   {"C15:0", "M0:0"},
                   false,
                   0},
        FramerCase{"garbageBetweenPackets",
                   concat({hex_bytes("00 FF AA 01 23 45 AA"), kCmd, hex_bytes("55 AA 13"), kMedia,
                           hex_bytes("01 23 45 67 89 AB CC 10 AA")}),
                   {"C300:3", "M5:2"},
                   false,
                   7 + 3 + 8},
        FramerCase{"garbageThatLooksLikeAStart",
                   concat({hex_bytes("01 23 45 67 89 AB CC F1"), kMedia}),
                   {"M5:2"},
                   false,
                   8},
        FramerCase{"partialMagicAtTheEndIsKept",
                   concat({kCmd, hex_bytes("01 23 45")}),
                   {"C300:3"},
                   false,
                   0},
        FramerCase{"keepAliveSized", kKeepAliveLike, {"C14:84"}, false, 0},
        FramerCase{
            "controlLengthNearTheTopWrapsNothing",
            concat({kMedia, hex_bytes("01234567 89ABCC01 50 00 2C01 00000000 FFFFFFF0"), kCmd}),
            {"M5:2"},
            true,
            0},
        FramerCase{"controlLengthOneAboveTheBuffer",
                   concat({hex_bytes("01234567 89ABCC01 50 00 2C01 00000000 00001FED"), kCmd}),
                   {},
                   true,
                   0},
        FramerCase{"controlFillingTheBufferExactly",
                   control_packet(301, std::vector<uint8_t>(kReceiveBufferSize - 20, 1)),
                   {"C301:8172"},
                   false,
                   0},
        FramerCase{"mediaLengthAboveTheBuffer",
                   concat({hex_bytes("AA55 01 83 0001 FFFF 00000000"), kCmd}),
                   {},
                   true,
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FramerHeader, LengthIsNotReadBeforeTheWholeHeaderIsHeld) {
    // 19 bytes of a header whose length would be huge: no verdict yet.
    StreamFramer framer;
    const auto header = hex_bytes("01234567 89ABCC01 50 00 2C01 00000000 FFFFFF");
    framer.append(header);
    FramedPacket p;
    EXPECT_EQ(framer.next(p), StreamFramer::Status::kNeedMore);
    // The twentieth byte completes the length as FFFFFFFF, and only now can the framer judge it.
    framer.append(hex_bytes("FF"));
    EXPECT_EQ(framer.next(p), StreamFramer::Status::kFramingError);
    EXPECT_EQ(framer.next(p), StreamFramer::Status::kFramingError) << "stays failed";
    // The failed state outlasts further calls to next(); reset() is what makes the framer usable
    // for new bytes.
    framer.reset();
    framer.append(kCmd);
    EXPECT_EQ(framer.next(p), StreamFramer::Status::kPacket);
}

TEST(FramerHeader, PacketsStayIntactAcrossCompaction) {
    // Many packets through a small buffer: every compaction keeps the tail.
    std::vector<uint8_t> stream;
    std::vector<std::string> expected;
    for (uint16_t i = 1; i <= 200; ++i) {
        // Sizes cycle through 0 to 36, so with the 12-byte header a packet takes 12 to 48 bytes
        // and always fits the 64-byte buffer.
        const std::vector<uint8_t> data(i % 37, static_cast<uint8_t>(i));
        stream = concat({stream, media_packet(i, data)});
        expected.push_back("M" + std::to_string(i) + ":" + std::to_string(data.size()));
    }
    const Outcome out = run(stream, 13, 64);
    EXPECT_EQ(out.packets, expected);
    EXPECT_FALSE(out.framing_error);
}

}  // namespace
