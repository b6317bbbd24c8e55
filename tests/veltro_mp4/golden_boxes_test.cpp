// The boxes of a recording byte for byte, from the format's documented
// numbers: one H.264 video track (id 1) and one AAC sound track (id 59).
#include <gtest/gtest.h>

#include "tests/veltro_mp4/recording_fixture.h"

namespace {

using namespace mp4_test;
using veltro::mp4::Mp4Writer;

// Writes one short recording with Mp4Writer before each test, loads the finished file into file_
// and compares single boxes with expected bytes given as hex. SetUp feeds sound and pictures in
// arrival order and closes the writer before reading, so the index is complete. The tests fetch a
// box by its path and take the creation time from a track header, because it depends on the clock.
// Sizes, durations and offsets in the expected bytes follow from the frames of SetUp, so a change
// there changes them too.
class GoldenBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = dir_ / "rec.mp4";
        Mp4Writer writer;
        ASSERT_EQ(writer.open(path), 0);
        // Accepted with 0 but not stored: the tests below expect two sound chunks, the first
        // behind the key frame, and a sound duration of 256 ms.
        ASSERT_EQ(writer.write_audio_frame(59, 900, aac_frame()), 0);  // before the picture
        ASSERT_EQ(writer.write_video_frame(1, 1000, key_frame()), 0);
        ASSERT_EQ(writer.write_audio_frame(59, 1010, aac_frame()), 0);
        ASSERT_EQ(writer.write_video_frame(1, 1040, p_frame()), 0);
        ASSERT_EQ(writer.write_audio_frame(59, 1138, aac_frame()), 0);
        ASSERT_EQ(writer.write_video_frame(1, 1080, p_frame()), 0);
        ASSERT_EQ(writer.close(), 0);
        file_ = file_bytes(path);
    }

    // The bytes include the box's own size and type. A path that is not found gives an empty
    // vector, so the comparison fails instead of dereferencing nothing.
    std::vector<uint8_t> box(const std::string& path) {
        const auto found = find_box(file_, path);
        return found ? std::vector<uint8_t>(found->begin(), found->end()) : std::vector<uint8_t>{};
    }

    // The creation time as the track header holds it (the clock's now).
    std::string creation_hex(int track) {
        // The time follows size, type and version with flags, 4 bytes each, so it fills bytes 12
        // to 15 and needs a box of at least 16.
        const auto tkhd = box("moov/trak#" + std::to_string(track) + "/tkhd");
        if (tkhd.size() < 16) return "????????";
        char text[9];
        std::snprintf(text, sizeof text, "%08x", be32(tkhd, 12));
        return text;
    }

    test_support::TempDir dir_;
    std::vector<uint8_t> file_;
};

TEST_F(GoldenBoxes, Ftyp) {
    EXPECT_EQ(box("ftyp"), hex("0000001c 66747970 69736f6d 00000000 6d703431 61766331 71742020"));
    // Pins the box to the very start of the file; the path lookup alone does not prove its
    // position.
    EXPECT_EQ(std::vector<uint8_t>(file_.begin(), file_.begin() + 28), box("ftyp"));
}

TEST_F(GoldenBoxes, MovieHeaderHas108BytesAndANextTrackIdAboveEveryTrack) {
    // Taken from the first track, so movie and track header must hold the same second. It stands
    // twice in the box because the modification time equals the creation time. The last field is
    // 0x3c = 60, one above the sound track's 59.
    const std::string c = creation_hex(0);
    // Duration: the sound track's 2 x 128 ms is longer than the video's 3 x 40.
    EXPECT_EQ(box("moov/mvhd"),
              hex("0000006c 6d766864 00000000" + c + c +
                  "000003e8 00000100 00010000 0100 00000000000000000000"
                  "00010000 00000000 00000000 00000000 00010000 00000000 00000000 00000000 "
                  "40000000"
                  "000000000000000000000000000000000000000000000000"
                  "0000003c"));
}

TEST_F(GoldenBoxes, TrackHeadersOfVideoAndSound) {
    const std::string cv = creation_hex(0);
    // Duration 0x78 is 120 ms. Width and height are 16.16 fixed point: 0x0780 is 1920 and 0x0438
    // is 1080, the cropped height.
    EXPECT_EQ(box("moov/trak#0/tkhd"),
              hex("0000005c 746b6864 00000001" + cv + cv +
                  "00000001 00000000 00000078 0000000000000000 0000 0000 0000 0000"
                  "00010000 00000000 00000000 00000000 00010000 00000000 00000000 00000000 "
                  "40000000 07800000 04380000"));
    const std::string ca = creation_hex(1);
    // Track id 0x3b is 59 and the duration 0x100 is 256 ms. Unlike the video track, sound has a
    // volume of 1.0 (0100 in 8.8) and no width or height.
    EXPECT_EQ(box("moov/trak#1/tkhd"),
              hex("0000005c 746b6864 00000001" + ca + ca +
                  "0000003b 00000000 00000100 0000000000000000 0000 0000 0100 0000"
                  "00010000 00000000 00000000 00000000 00010000 00000000 00000000 00000000 "
                  "40000000 00000000 00000000"));
}

TEST_F(GoldenBoxes, HandlersAre45Bytes) {
    // 32 bytes of header and fixed fields plus a 13-byte name, its terminating zero included, make
    // 0x2d = 45.
    EXPECT_EQ(box("moov/trak#0/mdia/hdlr"),
              hex("0000002d 68646c72 00000000 00000000 76696465 000000000000000000000000"
                  "566964656f48616e646c657200"));
    EXPECT_EQ(box("moov/trak#1/mdia/hdlr"),
              hex("0000002d 68646c72 00000000 00000000 736f756e 000000000000000000000000"
                  "536f756e6448616e646c657200"));
}

TEST_F(GoldenBoxes, SoundEntryIs87BytesWithTheExactEsds) {
    // The descriptors are nested, so a length changes with what lies inside it: 0x14 = 20 is 13
    // bytes of fields plus the 7-byte 05 descriptor, and 0x22 = 34 is 3 + 25 + 6. Each length
    // takes four bytes, 80 80 80 first. 1588 means AAC-LC, 8000 Hz, mono.
    const std::string esds =
        "00000033 65736473 00000000"
        "03808080 22 0000 00"
        "04808080 14 40 15 000153 00003848 00003781"
        "05808080 02 1588"
        "06808080 01 02";
    EXPECT_EQ(box("moov/trak#1/mdia/minf/stbl/stsd/mp4a/esds"), hex(esds));
    // Sample rate 8000 as 16.16.
    EXPECT_EQ(box("moov/trak#1/mdia/minf/stbl/stsd/mp4a"),
              hex("00000057 6d703461 000000000000 0001 0000000000000000 0001 0010 0000 0000"
                  "1f400000" +
                  esds));
}

TEST_F(GoldenBoxes, VideoEntryCarriesTheParameterSetsOfTheStream) {
    // 640028 repeats bytes 1 to 3 of the SPS, ff stands for 4-byte unit lengths, e1 for one SPS,
    // and 001b is its 27 bytes.
    std::vector<uint8_t> avcc = hex("00000000 61766343 01 640028 ff e1 001b");
    avcc.insert(avcc.end(), kSps1080.begin(), kSps1080.end());
    avcc.insert(avcc.end(), {0x01, 0x00, 0x06});
    avcc.insert(avcc.end(), kPps.begin(), kPps.end());
    // Fills in the low byte of the box size, left at zero above. One byte is enough: 16 + 27 + 3 +
    // 6 = 52.
    avcc[3] = uint8_t(avcc.size());
    EXPECT_EQ(box("moov/trak#0/mdia/minf/stbl/stsd/avc1/avcC"), avcc);

    const auto entry = box("moov/trak#0/mdia/minf/stbl/stsd/avc1");
    ASSERT_EQ(entry.size(), 86 + avcc.size());
    // The first 4 bytes are skipped because the entry's size depends on the avcC behind it. The
    // size check above must come first, so that these iterators stay inside the entry.
    EXPECT_EQ(std::vector<uint8_t>(entry.begin() + 4, entry.begin() + 86),
              hex("61766331 000000000000 0001 00000000000000000000000000000000 0780 0438"
                  "00480000 00480000 00000000 0001"
                  "0000000000000000000000000000000000000000000000000000000000000000"
                  "0010 ffff"));
}

TEST_F(GoldenBoxes, FixedBoxesOfTheTrack) {
    // The single edit covers the track's 120 ms from media time 0 at rate 1.0.
    EXPECT_EQ(box("moov/trak#0/edts"),
              hex("00000024 65647473 0000001c 656c7374 00000000 00000001 00000078 00000000 "
                  "00010000"));
    EXPECT_EQ(box("moov/trak#0/mdia/minf/vmhd"),
              hex("00000014 766d6864 00000001 0000 000000000000"));
    EXPECT_EQ(box("moov/trak#1/mdia/minf/smhd"), hex("00000010 736d6864 00000000 0000 0000"));
    // Flag 1 in the url entry says that the media lies in this same file, so no address follows.
    EXPECT_EQ(box("moov/trak#0/mdia/minf/dinf"),
              hex("00000024 64696e66 0000001c 64726566 00000000 00000001 0000000c 75726c20 "
                  "00000001"));
    const std::string c = creation_hex(0);
    EXPECT_EQ(box("moov/trak#0/mdia/mdhd"),
              hex("00000020 6d646864 00000000" + c + c + "000003e8 00000078 0000 0000"));
}

TEST_F(GoldenBoxes, EveryUnitHasItsOwnLength) {
    // The key frame: SPS, PPS and IDR slice, each behind its 32-bit length,
    // right after the mdat header.
    const auto mdat = find_box(file_, "mdat");
    ASSERT_TRUE(mdat);
    std::vector<uint8_t> expected = {0, 0, 0, uint8_t(kSps1080.size())};
    expected.insert(expected.end(), kSps1080.begin(), kSps1080.end());
    expected.insert(expected.end(), {0, 0, 0, uint8_t(kPps.size())});
    expected.insert(expected.end(), kPps.begin(), kPps.end());
    expected.insert(expected.end(), {0, 0, 0, 6, 0x65, 0x88, 0x84, 0x11, 0x11, 0x11});
    EXPECT_EQ(std::vector<uint8_t>(mdat->begin() + 8, mdat->begin() + 8 + expected.size()),
              expected);
    // The first word, 0, says that sizes differ and are listed one by one. The key frame takes 31
    // + 10 + 10 = 51 bytes, a predicted frame 4 + 4 = 8.
    const auto stsz = box("moov/trak#0/mdia/minf/stbl/stsz");
    EXPECT_EQ(words(stsz, 12), (std::vector<uint32_t>{0, 3, uint32_t(expected.size()), 8, 8}));
}

TEST_F(GoldenBoxes, ChunkOffsetsPointAtEachRunOfSameKindSamples) {
    const auto mdat = find_box(file_, "mdat");
    ASSERT_TRUE(mdat);
    const size_t mdat_at = size_t(mdat->data() - file_.data());
    // Three 4-byte lengths, then SPS, PPS and the 6-byte slice: 12 + 27 + 6 + 6 = 51.
    const uint32_t key_size = uint32_t(12 + kSps1080.size() + kPps.size() + 6);
    // video, audio, video, audio, video: five chunks.
    const uint32_t v0 = uint32_t(mdat_at + 8);
    // Chunks follow each other without gaps: counted from v0, a0 is at 51, v1 at 71, a1 at 79 and
    // v2 at 99. The 20 is one AAC frame, stored without a length in front.
    const uint32_t a0 = v0 + key_size;
    const uint32_t v1 = a0 + 20;
    const uint32_t a1 = v1 + 8;
    const uint32_t v2 = a1 + 20;
    EXPECT_EQ(words(box("moov/trak#0/mdia/minf/stbl/stco"), 12),
              (std::vector<uint32_t>{3, v0, v1, v2}));
    EXPECT_EQ(words(box("moov/trak#1/mdia/minf/stbl/stco"), 12),
              (std::vector<uint32_t>{2, a0, a1}));
    // Entries are first chunk, samples per chunk and description index. Chunks with equal values
    // still get an entry each.
    EXPECT_EQ(words(box("moov/trak#0/mdia/minf/stbl/stsc"), 12),
              (std::vector<uint32_t>{3, 1, 1, 1, 2, 1, 1, 3, 1, 1}));
    EXPECT_EQ(be32(*mdat, 0), uint32_t(mdat->size()));
}

}  // namespace
