// The H.264 depacketizer on hand-made packets: what frames come out of the
// ring, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zandor/session/h264_depacketizer.h"
#include "zandor/session/media_packet.h"

namespace zandor {
namespace {

using Bytes = std::vector<uint8_t>;

// Hand-built RTP packets go through the parser into the depacketizer, which assembles H.264 units
// in a frame ring and passes each completed frame to a sink. A frame is completed only when a
// later unit shows that the next one begins, so the last unit pushed normally stays unfinished and
// is missing from the expected output. The fixture owns ring, sink and depacketizer, and its Push
// helper returns the depacketizer's verdict on each packet. Sequence numbers are chosen by hand
// because a step other than one is itself an event under test.
struct Out {
    Bytes data;
    uint32_t timestamp;
    uint8_t type;
    bool key;
    uint32_t wall;
};

class Collect final : public CRtpH264Depacketizer::Sink {
public:
    bool OnFrameComplete(FrameDesc* f, uint8_t, uint32_t) override {
        // The bytes are copied because f->data lies in the ring, where the space can be reused
        // once the frame is given up.
        frames.push_back({Bytes(f->data, f->data + f->length), f->timestamp, f->first_unit_type,
                          f->key != 0, f->wall_time});
        // True means the frame has been consumed. The sink of the full-ring test returns false
        // instead, which leaves frames in the ring.
        return true;
    }
    std::vector<Out> frames;
};

// An RTP packet (12-byte header, sequence at 2, time stamp at 4).
Bytes Rtp(uint16_t seq, uint32_t ts, const Bytes& payload) {
    Bytes p(12, 0);
    // Version 2 with no padding, extension or CSRC entries, so the payload starts right at byte
    // 12. Byte 1 stays 0, so no packet carries the marker bit and frame ends must be found from
    // the units themselves.
    p[0] = 0x80;
    PutBe16(&p[2], seq);
    PutBe32(&p[4], ts);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& b : parts)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

const Bytes kSc = {0, 0, 0, 1};
const Bytes kSps = {0x67, 0x42, 0xC0, 0x0D};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};
// The low five bits of the first byte are the unit type: 0x65 gives 5, 0x41 gives 1, 0x67 gives 7.
// first_mb_in_slice is the Exp-Golomb number that follows: 0x88 begins with bit 1, which reads as
// 0, while 0x41 begins with 010, which reads as 1.
const Bytes kIdr = {0x65, 0x88, 0x84, 0x21, 0xA0};  // first_mb_in_slice 0
const Bytes kIdrPart2 = {0x65, 0x41, 0x9A, 0x02};   // first_mb_in_slice 1
const Bytes kP = {0x41, 0x9A, 0x02, 0x04};          // first_mb_in_slice 0
const Bytes kP2 = {0x41, 0x9B, 0x00, 0x77};         // first_mb_in_slice 0

class Depacketizer : public ::testing::Test {
protected:
    // The 2048 bytes of the ring are what the oversize test counts against; changing them changes
    // which push there fails.
    Depacketizer() { ring_.Init(2048, 4, 64); }

    CRtpH264Depacketizer::Result Push(uint16_t seq, uint32_t ts, const Bytes& payload,
                                      uint32_t* lost = nullptr) {
        // The packet stays alive until Push returns, so the parsed form may point into it.
        const Bytes packet = Rtp(seq, ts, payload);
        MediaPacket p;
        EXPECT_TRUE(
            ParseMediaPacket(packet.data(), packet.size(), MediaPacketLayout::kDatagram, &p));
        return depacketizer_.Push(p, 1700000000, lost);
    }

    CFrameRing ring_;
    Collect sink_;
    // Declared after the ring and the sink because it is built from references to both.
    CRtpH264Depacketizer depacketizer_{ring_, sink_};
};

TEST_F(Depacketizer, SingleUnitsMakeOneFramePerUnitTypeAndPicture) {
    Push(1, 1000, kSps);
    Push(2, 1000, kPps);
    Push(3, 1000, kIdr);
    Push(4, 1040, kP);
    Push(5, 1080, kP2);  // completes the first P picture
    // SPS, PPS and IDR share time stamp 1000 yet make three frames, since a change of unit type
    // ends a frame. The fifth unit only closes the fourth frame and stays open itself.
    ASSERT_EQ(sink_.frames.size(), 4u);
    EXPECT_EQ(sink_.frames[0].data, Cat({kSc, kSps}));
    EXPECT_TRUE(sink_.frames[0].key);
    EXPECT_EQ(sink_.frames[0].wall, 1700000000u);
    EXPECT_EQ(sink_.frames[0].type, 7);
    EXPECT_EQ(sink_.frames[1].data, Cat({kSc, kPps}));
    EXPECT_FALSE(sink_.frames[1].key);
    EXPECT_EQ(sink_.frames[2].data, Cat({kSc, kIdr}));
    EXPECT_EQ(sink_.frames[2].timestamp, 1000u);
    EXPECT_EQ(sink_.frames[3].data, Cat({kSc, kP}));
    EXPECT_EQ(sink_.frames[3].timestamp, 1040u);
}

TEST_F(Depacketizer, AnnexBStartCodeInThePayloadIsNotKept) {
    // A start code of four or three bytes is stripped before the ring's own four-byte one is
    // written, so neither frame has a doubled or a short prefix.
    Push(1, 0, Cat({kSc, kSps}));
    Push(2, 0, Cat({Bytes{0, 0, 1}, kPps}));
    Push(3, 0, kIdr);
    ASSERT_EQ(sink_.frames.size(), 2u);
    EXPECT_EQ(sink_.frames[0].data, Cat({kSc, kSps}));
    EXPECT_EQ(sink_.frames[1].data, Cat({kSc, kPps}));
}

TEST_F(Depacketizer, SlicesOfOnePictureShareAFrame) {
    Push(1, 0, kSps);
    Push(2, 0, kIdr);
    Push(3, 0, kIdrPart2);  // first_mb_in_slice 1: same picture
    Push(4, 40, kP);
    ASSERT_EQ(sink_.frames.size(), 2u);
    // Both slices keep their own start code inside the one frame. The P unit, with
    // first_mb_in_slice 0 and another type, is what closes it.
    EXPECT_EQ(sink_.frames[1].data, Cat({kSc, kIdr, kSc, kIdrPart2}));
}

TEST_F(Depacketizer, FuAFragmentsBecomeOneUnitWithRebuiltHeader) {
    // An IDR slice 0x65 (NRI 3, type 5) cut in three; the indicator carries
    // F/NRI (0x60 | 28 = 0x7C), the headers S (0x85), none (0x05), E (0x45).
    Push(1, 0, kSps);
    Push(2, 0, {0x7C, 0x85, 0x88, 0x84});
    Push(3, 0, {0x7C, 0x05, 0x21, 0xA0});
    Push(4, 0, {0x7C, 0x45, 0x11});
    Push(5, 40, kP);
    ASSERT_EQ(sink_.frames.size(), 2u);
    // The unit header is rebuilt from the indicator's top bits and the type in the fragment
    // header: (0x7C & 0xE0) | (0x85 & 0x1F) = 0x65. The two fragmentation bytes of each packet are
    // gone, leaving 4 + 1 + 2 + 2 + 1 = 10 bytes.
    EXPECT_EQ(sink_.frames[1].data, (Bytes{0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21, 0xA0, 0x11}));
    EXPECT_EQ(sink_.frames[1].type, 5);
}

TEST_F(Depacketizer, FuAStartOfASecondSliceStaysInThePicture) {
    Push(1, 0, kSps);
    Push(2, 0, kIdr);
    // The S bit starts a new unit, not a new frame: the slice data begins with 0x41, so
    // first_mb_in_slice is 1 and the unit joins the IDR picture. The start code is written here
    // once and not again for the E fragment.
    Push(3, 0, {0x7C, 0x85, 0x41, 0x9A});  // S, first_mb_in_slice 1
    Push(4, 0, {0x7C, 0x45, 0x02});
    Push(5, 40, kP);
    ASSERT_EQ(sink_.frames.size(), 2u);
    EXPECT_EQ(sink_.frames[1].data, Cat({kSc, kIdr, Bytes{0, 0, 0, 1, 0x65, 0x41, 0x9A, 0x02}}));
}

TEST_F(Depacketizer, NinetyKilohertzTimeStampsBecomeMilliseconds) {
    depacketizer_.SetTimestamps90kHz(true);
    // Dividing by 90 gives milliseconds: 900000 / 90 = 10000 and 903600 / 90 = 10040.
    Push(1, 90000 * 10, kSps);
    Push(2, 90000 * 10 + 3600, kPps);
    Push(3, 90000 * 10 + 3600, kIdr);
    ASSERT_EQ(sink_.frames.size(), 2u);
    EXPECT_EQ(sink_.frames[0].timestamp, 10000u);
    EXPECT_EQ(sink_.frames[1].timestamp, 10040u);
}

TEST_F(Depacketizer, GapDropsEverythingUntilTheNextSps) {
    Push(1, 0, kSps);
    Push(2, 0, kPps);
    Push(3, 0, kIdr);
    uint32_t lost = 0;
    // 4 and 5 are lost: the IDR frame in progress is dropped.
    EXPECT_EQ(Push(6, 40, kP, &lost), CRtpH264Depacketizer::Result::kDroppedWaiting);
    EXPECT_EQ(lost, 2u);
    EXPECT_TRUE(depacketizer_.WaitingForKeyFrame());
    // Sequence 7 follows 6 without a gap, yet it is still refused: consecutive numbers alone don't
    // end the waiting, only the SPS in packet 8 does.
    EXPECT_EQ(Push(7, 80, kP2), CRtpH264Depacketizer::Result::kDroppedWaiting);
    EXPECT_EQ(Push(8, 120, kSps), CRtpH264Depacketizer::Result::kTaken);
    Push(9, 120, kPps);
    Push(10, 120, kIdr);
    Push(11, 160, kP);
    std::vector<Bytes> got;
    for (const Out& f : sink_.frames)
        got.push_back(f.data);
    // The first SPS and PPS were complete before the gap and stay delivered. The first IDR was
    // still open, so it is absent, and the single IDR here comes from packet 10.
    EXPECT_EQ(got, (std::vector<Bytes>{Cat({kSc, kSps}), Cat({kSc, kPps}), Cat({kSc, kSps}),
                                       Cat({kSc, kPps}), Cat({kSc, kIdr})}));
    EXPECT_EQ(depacketizer_.LostPackets(), 2u);
}

TEST_F(Depacketizer, SequenceWrapIsNoGapButAJumpBackIs) {
    Push(65534, 0, kSps);
    Push(65535, 0, kPps);
    // Preset to 9 so that the check for 0 proves Push writes the count even when nothing was lost.
    // From 65535 to 0 is a step of one in 16 bits.
    uint32_t lost = 9;
    EXPECT_EQ(Push(0, 0, kIdr, &lost), CRtpH264Depacketizer::Result::kTaken);
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(Push(1, 40, kP), CRtpH264Depacketizer::Result::kTaken);
    // A duplicate breaks the frame in progress without counting a loss.
    EXPECT_EQ(Push(1, 40, kP, &lost), CRtpH264Depacketizer::Result::kDroppedWaiting);
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(depacketizer_.LostPackets(), 0u);
}

TEST_F(Depacketizer, UnknownPacketKindsAreDropped) {
    Push(1, 0, kSps);
    EXPECT_EQ(Push(2, 0, {0x18, 0x00, 0x04, 0x67, 0x42, 0xC0, 0x0D}),  // STAP-A
              CRtpH264Depacketizer::Result::kDroppedKind);
    EXPECT_EQ(Push(3, 0, {}), CRtpH264Depacketizer::Result::kDroppedKind);
    EXPECT_EQ(Push(4, 0, {0x7C}), CRtpH264Depacketizer::Result::kDroppedKind);
    // Taken because the dropped packets 2 to 4 still advanced the sequence. Had they not, 5 after
    // 1 would be a gap, and the open SPS frame would be lost instead of completed by this PPS.
    EXPECT_EQ(Push(5, 0, kPps), CRtpH264Depacketizer::Result::kTaken);
    ASSERT_EQ(sink_.frames.size(), 1u);
}

TEST_F(Depacketizer, FrameLargerThanTheRingIsDroppedUntilTheNextKeyFrame) {
    Push(1, 0, kSps);
    Push(2, 0, kIdr);
    Bytes big = kIdrPart2;
    big.resize(1500, 0x33);
    // 5 + 4 + 1500 + 4 bytes still fit 2048; the next one does not.
    EXPECT_EQ(Push(3, 0, big), CRtpH264Depacketizer::Result::kTaken);
    // The open frame holds 9 + 1504 = 1513 bytes, and another 1504 would make 3017. Evicting older
    // frames can't help, since this one frame is larger than the ring.
    EXPECT_EQ(Push(4, 0, big), CRtpH264Depacketizer::Result::kDroppedNoRoom);
    EXPECT_EQ(Push(5, 40, kP), CRtpH264Depacketizer::Result::kDroppedWaiting);
    Push(6, 80, kSps);
    Push(7, 80, kIdr);
    Push(8, 120, kP);
    std::vector<uint8_t> types;
    for (const Out& f : sink_.frames)
        types.push_back(f.type);
    // The first 7 is the SPS from before the overflow. The broken IDR is never delivered, and the
    // second 7 and the 5 come from packets 6 and 7.
    EXPECT_EQ(types, (std::vector<uint8_t>{7, 7, 5}));
}

TEST_F(Depacketizer, AFullRingMakesRoomByDroppingTheOldestUnreadFrame) {
    class Keep final : public CRtpH264Depacketizer::Sink {
    public:
        bool OnFrameComplete(FrameDesc*, uint8_t, uint32_t) override {
            ++count;
            return false;  // nobody reads: frames stay until room is needed
        }
        int count = 0;
    } keep;
    // A second depacketizer on the fixture's ring; the fixture's own one gets no packets here, so
    // the two don't mix.
    CRtpH264Depacketizer d(ring_, keep);
    uint16_t seq = 1;
    for (int i = 0; i < 200; ++i) {
        const Bytes packet = Rtp(seq++, static_cast<uint32_t>(i * 40), i % 10 ? kP : kSps);
        MediaPacket p;
        ASSERT_TRUE(
            ParseMediaPacket(packet.data(), packet.size(), MediaPacketLayout::kDatagram, &p));
        EXPECT_EQ(d.Push(p, 0), CRtpH264Depacketizer::Result::kTaken);
    }
    // Each of the 200 units starts a frame of its own, by type or by first_mb_in_slice 0, and the
    // last one is still open.
    EXPECT_EQ(keep.count, 199);
    EXPECT_LE(ring_.GetCount(), ring_.DescCount());
}

}  // namespace
}  // namespace zandor
