// Media packets of one channel, framed from a byte stream and joined into
// frames in the channel's queue: what comes out for each sequence of packets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halvex/conn/media_channel.h"
#include "halvex/wire/media_header.h"
#include "halvex/wire/stream_framer.h"
#include "tests/halvex/hex_bytes.h"

namespace {

using namespace halvex::wire;
using halvex::conn::frame_record_of;
using halvex::conn::MediaChannel;
using halvex_test::concat;
using halvex_test::hex_bytes;

// One packet of the input, or (when `garbage` is set) stray bytes.
struct In {
    FramePosition position;
    uint16_t sequence;
    std::string data;
    uint8_t type = 1;
    uint32_t info = 0;
    // Hex text put into the stream as it stands; the row's other fields are then ignored.
    const char* garbage = nullptr;
};

// A frame takes its type and info from its first packet: in startMiddleEnd they are 1 and 7, not
// the 9 and 9 of the later packets. `start` is 0 when the frame began without a start packet.
struct Out {
    int type;
    int info;
    int start;
    std::string data;
    friend bool operator==(const Out&, const Out&) = default;
    // Lets a failed comparison print the frames readably.
    friend std::ostream& operator<<(std::ostream& os, const Out& o) {
        return os << "{" << o.type << "," << o.info << "," << o.start << ",\"" << o.data << "\"}";
    }
};

struct ReassemblyCase {
    const char* name;
    std::vector<In> packets;
    std::vector<Out> frames;
    // The largest frame the channel accepts, counted over all its packets. With 64, two packets of
    // 40 bytes are already too much, while a single one of exactly 64 passes.
    size_t max_record = 1024;
};

constexpr auto S = FramePosition::kStart;
constexpr auto M = FramePosition::kMiddle;
constexpr auto E = FramePosition::kEnd;
constexpr auto W = FramePosition::kWhole;

std::vector<uint8_t> stream_of(const std::vector<In>& packets) {
    std::vector<uint8_t> stream;
    for (const auto& p : packets) {
        if (p.garbage) {
            stream = concat({stream, hex_bytes(p.garbage)});
            continue;
        }
        const auto h = encode_media_header(make_media_header(
            0, p.position, p.type, p.sequence, static_cast<uint16_t>(p.data.size()), p.info));
        stream = concat({stream, {h.begin(), h.end()}, {p.data.begin(), p.data.end()}});
    }
    return stream;
}

std::vector<Out> frames_of(const std::vector<uint8_t>& stream, size_t max_record) {
    // The queue has far more room than any row needs, so a frame missing from the result was
    // dropped by the sequence rules or the record limit, not for lack of space.
    MediaChannel channel(64 * 1024, max_record);
    StreamFramer framer;
    std::vector<Out> out;
    // Feed in awkward pieces so packets straddle reads.
    for (size_t pos = 0; pos < stream.size();) {
        const size_t n = std::min<size_t>(5, stream.size() - pos);
        framer.append(std::span<const uint8_t>(stream).subspan(pos, n));
        pos += n;
        FramedPacket p;
        // Drained after each piece, since its last byte may complete a packet; a packet still
        // incomplete ends the loop and waits in the framer for the next piece.
        while (framer.next(p) == StreamFramer::Status::kPacket) {
            if (p.kind == PacketKind::kMedia) channel.on_packet(p.media, p.payload);
        }
    }
    // Frames are taken only after the whole stream has gone in, and the loop ends when the queue
    // is empty. The body is copied into `out` before release() gives its space back to the queue.
    while (auto entry = channel.queue().take_oldest(0)) {
        const auto rec = frame_record_of(entry->record);
        out.push_back({rec.frame_type, rec.info, rec.start,
                       std::string(entry->body, entry->body + entry->body_size)});
        EXPECT_TRUE(channel.queue().release(entry->body));
    }
    return out;
}

class Reassembly : public ::testing::TestWithParam<ReassemblyCase> {};

// Each row makes the full trip from encoded packets through framer and channel to queued frames,
// and the whole list is compared, so an extra frame fails as surely as a missing one.
TEST_P(Reassembly, FramesComeOutAsTheSequenceAllows) {
    const auto& c = GetParam();
    EXPECT_EQ(frames_of(stream_of(c.packets), c.max_record), c.frames);
}

// A jump in the numbers drops the frame being built: 1 then 3 loses "ab", and the start packet 4
// begins afresh. After a gap, middle and end packets are passed over until a start or whole packet
// comes, yet a new channel accepts a middle packet first. 65535 is followed by 0 without a gap,
// and a packet numbered 0 fits after any other, as 17 then 0 shows. The names become part of the
// test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Reassembly,
    ::testing::Values(
        ReassemblyCase{"onePacketFrame", {{W, 1, "abc", 1, 40}}, {{1, 40, 1, "abc"}}},
        ReassemblyCase{"startMiddleEnd",
                       {{S, 1, "ab", 1, 7}, {M, 2, "cd", 9, 9}, {E, 3, "ef", 9, 9}},
                       {{1, 7, 1, "abcdef"}}},
        ReassemblyCase{"missingMiddleDropsTheFrameOnly",
                       {{S, 1, "ab"}, {E, 3, "ef"}, {S, 4, "gh", 2, 5}, {E, 5, "ij"}},
                       {{2, 5, 1, "ghij"}}},
        ReassemblyCase{"afterAGapOnlyAStartResumes",
                       {{S, 1, "ab"}, {M, 3, "x"}, {M, 4, "y"}, {E, 5, "z"}, {W, 6, "ok"}},
                       {{1, 0, 1, "ok"}}},
        ReassemblyCase{"sequenceWrapsThroughZero",
                       {{S, 65534, "a"}, {M, 65535, "b"}, {M, 0, "c"}, {E, 1, "d"}, {W, 2, "e"}},
                       {{1, 0, 1, "abcd"}, {1, 0, 1, "e"}}},
        ReassemblyCase{"sequenceZeroIsNeverAGap",
                       {{S, 0, "a"}, {E, 0, "b"}, {S, 17, "c"}, {E, 0, "d"}},
                       {{1, 0, 1, "ab"}, {1, 0, 1, "cd"}}},
        ReassemblyCase{"garbageBetweenPackets",
                       {{S, 1, "ab"},
                        {M, 0, "", 0, 0, "00 13 AA 01 23 FF"},
                        {E, 2, "cd"},
                        {M, 0, "", 0, 0, "55 55"},
                        {W, 3, "ef"}},
                       {{1, 0, 1, "abcd"}, {1, 0, 1, "ef"}}},
        ReassemblyCase{"startWhileHalfBuiltDiscardsThePartialFrame",
                       {{S, 1, "old"}, {M, 2, "er"}, {S, 3, "new", 3, 3}, {E, 4, "er"}},
                       {{3, 3, 1, "newer"}}},
        ReassemblyCase{"frameWithoutStartPacketIsKeptUnmarked",
                       {{M, 10, "mid", 4, 8}, {E, 11, "end"}},
                       {{4, 8, 0, "midend"}}},
        ReassemblyCase{"frameGrowingPastTheRecordLimitIsDropped",
                       {{S, 1, std::string(40, 'a')},
                        {M, 2, std::string(40, 'b')},
                        {E, 3, "c"},
                        {W, 4, std::string(64, 'd')}},
                       {{1, 0, 1, std::string(64, 'd')}},
                       64}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
