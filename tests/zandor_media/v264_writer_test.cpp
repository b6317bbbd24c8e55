// The .v264 writer against bytes built from the file layout.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/zandor_media/media_test_support.h"
#include "zandor/recfile/zandor_files.h"

namespace {

using media_test::Bytes;
using test_support::read_file;
using test_support::TempDir;

std::vector<uint8_t> Data(std::initializer_list<uint8_t> bytes) {
    return bytes;
}

// Reads a little-endian 32-bit number. The top byte is widened first, because shifting a byte of
// 0x80 or more by 24 would overflow an int. The caller must make sure that four bytes exist at the
// offset.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

class V264WriterTest : public ::testing::Test {
protected:
    const FileWriterOps* w = ZKF_GetDefaultWriter();
    TempDir dir;
};

TEST_F(V264WriterTest, GoldenBytesOfASmallRecording) {
    const std::string path = dir / "small.v264";
    // The file stores the wall-clock start time, which cannot be a fixed number in the expected
    // bytes. It is bracketed by two clock readings, then copied from the file into them.
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    void* h = nullptr;
    ASSERT_EQ(w->create(path.c_str(), 3, &h), 1);
    const auto key = Data({0, 0, 0, 1, 0x67});
    const auto p1 = Data({0, 0, 1});
    const auto audio = Data({0xD5, 0xD5, 0x55, 0x55});
    const auto key2 = Data({0x65, 0x88});
    EXPECT_EQ(w->write_frame(2, 900, audio.data(), 4, 1, h), 1);  // before any video: dropped
    // The first video frame sets time zero: 1000 is stored as 0, 1040 as 40, 1050 as 50 and 3040
    // as 2040.
    EXPECT_EQ(w->write_frame(1, 1000, key.data(), 5, 1, h), 1);
    EXPECT_EQ(w->write_frame(1, 1040, p1.data(), 3, 0, h), 1);
    EXPECT_EQ(w->write_frame(2, 1050, audio.data(), 4, 1, h), 1);
    EXPECT_EQ(w->write_frame(1, 3040, key2.data(), 2, 1, h), 1);
    const std::string long_text(40, 'L');
    EXPECT_EQ(w->write_tag(1, nullptr, "cam-1", 5, h), 1);
    // Nine bytes are passed, but the stored text ends at the first zero byte, so the field holds
    // "site" and padding.
    EXPECT_EQ(w->write_tag(2, nullptr, "site\0junk", 9, h), 1);
    // The field takes 32 bytes, so the last 8 letters are cut off and no terminator is stored.
    EXPECT_EQ(w->write_tag(3, nullptr, long_text.c_str(), 40, h), 1);
    const uint32_t four = 7, seven = 9;
    EXPECT_EQ(w->write_tag(4, nullptr, &four, 4, h), 1);
    EXPECT_EQ(w->write_tag(7, nullptr, &seven, 4, h), 1);
    EXPECT_EQ(w->write_tag(ZKF_TAG_NAMED, "title", "hello", 5, h), 1);
    EXPECT_EQ(w->write_tag(ZKF_TAG_NAMED, "x", nullptr, 0, h), 1);
    EXPECT_EQ(w->write_tag(8, nullptr, &four, 4, h), 0);  // no such tag
    ASSERT_EQ(w->close(h), 1);
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));

    const std::vector<uint8_t> file = read_file(path);
    ASSERT_GE(file.size(), 144u);
    // The start time follows 16 bytes of fixed words, two 32-byte texts, one value and a third
    // text: 16 + 64 + 4 + 32 = 116.
    const uint32_t start = Le32(file, 116);
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);

    Bytes e;
    e.U8('v').U8('2').U8('6').U8('4').U32(144).U32(259).U32(3);
    // The fields are not in tag order: tag 2 comes first, then 1, 4 and 3, with tag 7 after the
    // two times.
    e.Text("site", 32).Text("cam-1", 32).U32(7).Text(long_text, 32);
    // The last frame is at 2040 ms, which adds 2 whole seconds to the start time.
    e.U32(start).U32(start + 2).U32(9).U32(8000).U32(16).U32(1).U32(64);
    // The extension gives the offset of the index, 286, where the records end, and is padded to 64
    // bytes.
    e.U32(1).U32(286).Fill(0, 56);
    ASSERT_EQ(e.Size(), 208u);
    // Records: kind, data length + 8, time stamp from the first video frame,
    // flags, data.
    e.U32(1).U32(13).U32(0).U32(1).Raw(key);      // at 208
    e.U32(1).U32(11).U32(40).U32(0).Raw(p1);      // at 229
    e.U32(2).U32(12).U32(50).U32(1).Raw(audio);   // at 248
    e.U32(1).U32(10).U32(2040).U32(1).Raw(key2);  // at 268
    ASSERT_EQ(e.Size(), 286u);
    // The index lists only the two key frames, each as stamp and file offset, so its length is 2 *
    // 8 = 16.
    e.U32(0xA1).U32(16).U32(0).U32(208).U32(2040).U32(268);
    // Each named tag takes its name with terminator, a 4-byte length and the value without
    // terminator: 6 + 4 + 5 for "title" and 2 + 4 for "x" make 21.
    e.U32(0xA2).U32(21);
    e.Raw(Data({'t', 'i', 't', 'l', 'e', 0})).U32(5).Raw(Data({'h', 'e', 'l', 'l', 'o'}));
    e.Raw(Data({'x', 0})).U32(0);
    EXPECT_EQ(file.size(), 339u);
    EXPECT_EQ(file, e.Data());
}

TEST_F(V264WriterTest, AudioFarFromVideoMovesOntoTheVideoClock) {
    // Audio is compared with the last video stamp, 1000. For 6000 the shift is 5000, and it also
    // applies to the next audio frame, so 6040 becomes 1040 and the 40 ms spacing is kept.
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> rows = {
        {6000, {1000, 1040}},
        {2500, {2500, 2540}},
        {3000, {3000, 3040}},  // 2000 ms apart: kept
        {3001, {1000, 1040}},  // 2001 ms apart: shifted
    };
    for (const auto& [audio_ts, expected] : rows) {
        const std::string path = dir / "shift.v264";
        void* h = nullptr;
        ASSERT_EQ(w->create(path.c_str(), 1, &h), 1);
        const uint8_t byte = 0;
        w->write_frame(1, 0, &byte, 1, 1, h);
        w->write_frame(1, 1000, &byte, 1, 0, h);
        w->write_frame(2, audio_ts, &byte, 1, 1, h);
        w->write_frame(2, audio_ts + 40, &byte, 1, 1, h);
        ASSERT_EQ(w->close(h), 1);
        const auto file = read_file(path);
        // Two video records of 17 bytes, 16 of header and 1 of data, precede the audio. The stamp
        // is 8 bytes into a record.
        const size_t audio_at = 208 + 17 * 2;
        EXPECT_EQ(Le32(file, audio_at + 8), expected[0]) << audio_ts;
        EXPECT_EQ(Le32(file, audio_at + 17 + 8), expected[1]) << audio_ts;
    }
}

TEST_F(V264WriterTest, FrameJustBeforeTheFirstVideoFrameIsNotWritten) {
    const std::string path = dir / "early.v264";
    void* h = nullptr;
    ASSERT_EQ(w->create(path.c_str(), 1, &h), 1);
    const uint8_t byte = 0;
    EXPECT_EQ(w->write_frame(1, 100000, &byte, 1, 1, h), 1);
    // The stamp would be negative relative to the first video frame. The call returns 0, but the
    // recording stays usable and the next frame is accepted.
    EXPECT_EQ(w->write_frame(1, 99000, &byte, 1, 0, h), 0);
    EXPECT_EQ(w->write_frame(1, 100040, &byte, 1, 0, h), 1);
    ASSERT_EQ(w->close(h), 1);
    // Two records, an index of one entry, an empty tag table.
    EXPECT_EQ(read_file(path).size(), 208u + 2 * 17 + (8 + 8) + 8);
}

TEST_F(V264WriterTest, NoHandleWritesNothing) {
    const uint8_t byte = 0;
    EXPECT_EQ(w->write_frame(1, 0, &byte, 1, 1, nullptr), 0);
    EXPECT_EQ(w->write_tag(1, nullptr, "a", 1, nullptr), 0);
    EXPECT_EQ(w->close(nullptr), 0);
}

TEST_F(V264WriterTest, CreateFailsWhereNoFileCanBeWritten) {
    // The handle starts non-null, so the check below shows that a failed create clears it.
    void* h = reinterpret_cast<void*>(1);
    EXPECT_EQ(w->create((dir / "missing/dir/x.v264").c_str(), 1, &h), 0);
    EXPECT_EQ(h, nullptr);
    // This device can be opened, but writes to it fail for lack of space, so create has to get the
    // header out before it reports success.
    EXPECT_EQ(w->create("/dev/full", 1, &h), 0);  // the header cannot be written
}

// A full disk: writes past the file size limit fail; the failure is
// reported by the write that meets it and by close.
TEST_F(V264WriterTest, WriteFailureIsReported) {
    const std::string path = dir / "full.v264";
    void* h = nullptr;
    ASSERT_EQ(w->create(path.c_str(), 1, &h), 1);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Passing the limit raises SIGXFSZ, which by default ends the process. When it is ignored, the
    // write fails with an error instead.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    // Only the soft limit is lowered, so it can be raised again afterwards without special rights.
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::vector<uint8_t> frame(8000, 0x11);
    int failed_at = -1;
    // Eight records of 8016 bytes fit under 64 KiB and the ninth does not. The loop allows up to
    // 200 frames, since buffering may delay the failure.
    for (int i = 0; i < 200 && failed_at < 0; ++i)
        if (w->write_frame(1, i * 40, frame.data(), 8000, i % 25 == 0, h) == 0) failed_at = i;
    const int close_result = w->close(h);
    // Limit and signal handler apply to the whole process, so they are restored before the checks
    // and before other tests write files.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_GE(failed_at, 0);
    EXPECT_EQ(close_result, 0);
}

}  // namespace
