// The .v264 reader: what the writer wrote, tags, seeking, old-version files
// and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/zandor_media/media_test_support.h"
#include "common/recfile/file_readers.h"
#include "zandor/zandor_files.h"

namespace {

using media_test::Bytes;
using media_test::V264Header;
using media_test::V264Record;
using test_support::TempDir;
using test_support::write_file;

// One record as handed to write_frame or returned by read_frame: kind 1 is video, kind 2 is audio,
// and bit 0 of flags marks a key frame in video.
struct Frame {
    uint32_t kind, ts, flags;
    std::vector<uint8_t> data;
};

class V264ReaderTest : public ::testing::Test {
protected:
    const FileWriterOps* w = ZKF_GetDefaultWriter();
    const FileReaderOps* r = ZKF_GetDefaultReader();
    TempDir dir;

    // 30 video frames 40 ms apart (a key frame every 10th), audio 5 ms after
    // every second one.
    std::vector<Frame> WriteSample(const std::string& path) {
        // The returned list is in file order and holds 45 frames, 30 video and 15 audio. Tests
        // compare against it or rely on its numbers: key frames at 0, 400 and 800, the last video
        // frame at 1160.
        std::vector<Frame> frames;
        void* h = nullptr;
        EXPECT_EQ(w->create(path.c_str(), 1, &h), 1);
        for (uint32_t i = 0; i < 30; ++i) {
            // Size and fill both depend on i, so a swapped or shortened frame shows up in a
            // comparison. Frame 0 is ten zero bytes and frame 29, the largest, is 39 bytes. The
            // first stamp is 0, so the stamps in the file equal the ones passed in.
            Frame v{1, i * 40, i % 10 == 0 ? 1u : 0u, std::vector<uint8_t>(10 + i, uint8_t(i))};
            EXPECT_EQ(
                w->write_frame(v.kind, v.ts, v.data.data(), uint32_t(v.data.size()), v.flags, h),
                1);
            frames.push_back(v);
            if (i % 2 == 0) {
                Frame a{2, i * 40 + 5, 1, std::vector<uint8_t>(4, uint8_t(0x80 + i))};
                EXPECT_EQ(w->write_frame(a.kind, a.ts, a.data.data(), 4, a.flags, h), 1);
                frames.push_back(a);
            }
        }
        // Tag 2 is left out on purpose of the EmptyText case, which expects an unwritten text tag
        // to read as empty. Tag 3 fills all 32 bytes of its field, leaving no room there for a
        // terminator, and "x" is a named tag with no value.
        w->write_tag(1, nullptr, "cam-1", 5, h);
        const std::string text32(32, 'T');
        w->write_tag(3, nullptr, text32.c_str(), 32, h);
        const uint32_t four = 44, seven = 77;
        w->write_tag(4, nullptr, &four, 4, h);
        w->write_tag(7, nullptr, &seven, 4, h);
        w->write_tag(ZKF_TAG_NAMED, "title", "hello", 5, h);
        w->write_tag(ZKF_TAG_NAMED, "x", nullptr, 0, h);
        EXPECT_EQ(w->close(h), 1);
        return frames;
    }

    // Returns the handle, which stays null if open fails without setting it. The caller closes it.
    // A wrong result code is recorded as a failure but does not stop the test.
    void* Open(const std::string& path, int expected = 0) {
        void* h = nullptr;
        EXPECT_EQ(r->open(path.c_str(), &h), expected);
        return h;
    }

    // Reads frames until a read fails; the time stamps, and the failure.
    std::vector<uint32_t> ReadAll(void* h, int* last, std::vector<Frame>* frames = nullptr) {
        // The caller learns from *last why reading stopped. The loop is capped at 1000 reads, so a
        // reader that never ends leaves *last at 0 and fails the caller's check for end of file
        // instead of hanging.
        std::vector<uint32_t> stamps;
        std::vector<uint8_t> buffer(1 << 16);
        for (int i = 0; i < 1000; ++i) {
            // The length goes in as the buffer size and comes back as the frame size, so a value
            // left from a short frame would make the next, longer one fail as too large.
            uint32_t kind = 0, ts = 0, flags = 0, length = uint32_t(buffer.size());
            *last = r->read_frame(&kind, &ts, buffer.data(), &length, &flags, h);
            if (*last != 0) break;
            stamps.push_back(ts);
            if (frames)
                frames->push_back({kind, ts, flags, {buffer.begin(), buffer.begin() + length}});
        }
        return stamps;
    }
};

TEST_F(V264ReaderTest, ReadsBackWhatWasWritten) {
    const std::string path = dir / "sample.v264";
    const auto written = WriteSample(path);
    void* h = Open(path);
    ASSERT_NE(h, nullptr);
    int last = 0;
    std::vector<Frame> read;
    ReadAll(h, &last, &read);
    EXPECT_EQ(last, ZKF_ERR_END_OF_FILE);
    // The sizes must match before the loop, which indexes both lists by the same i.
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].kind, written[i].kind) << i;
        EXPECT_EQ(read[i].ts, written[i].ts) << i;
        EXPECT_EQ(read[i].flags, written[i].flags) << i;
        EXPECT_EQ(read[i].data, written[i].data) << i;
    }
    // The end stays the end.
    uint32_t kind, ts, flags, length;
    // A further call at the end must give the same code again, here through the header call rather
    // than read_frame.
    EXPECT_EQ(r->read_frame_header(&kind, &ts, &flags, &length, h), ZKF_ERR_END_OF_FILE);
    r->close(h);
}

TEST_F(V264ReaderTest, FrameLargerThanTheBufferCanBeReadAgain) {
    const std::string path = dir / "sample.v264";
    WriteSample(path);
    void* h = Open(path);
    // The stamp starts at 99, so the 0 checked at the end has to come from the reader.
    uint32_t kind = 0, ts = 99, flags = 0, header_length = 0;
    // Reading the header does not move past the frame: the read_frame calls below still meet the
    // same 10-byte frame.
    ASSERT_EQ(r->read_frame_header(&kind, &ts, &flags, &header_length, h), 0);
    EXPECT_EQ(header_length, 10u);
    std::vector<uint8_t> small(4);
    uint32_t length = uint32_t(small.size());
    EXPECT_EQ(r->read_frame(&kind, &ts, small.data(), &length, &flags, h),
              ZKF_ERR_BUFFER_TOO_SMALL);
    // A failed read reports the size that is needed, so a caller can grow its buffer and ask again
    // for the same frame.
    EXPECT_EQ(length, 10u);
    // The length is now 10, which would be enough, but a null buffer is still answered as too
    // small and the frame stays unread.
    EXPECT_EQ(r->read_frame(&kind, &ts, nullptr, &length, &flags, h), ZKF_ERR_BUFFER_TOO_SMALL);
    std::vector<uint8_t> exact(10);
    length = 10;
    EXPECT_EQ(r->read_frame(&kind, &ts, exact.data(), &length, &flags, h), 0);
    EXPECT_EQ(ts, 0u);
    EXPECT_EQ(exact, std::vector<uint8_t>(10, 0));
    r->close(h);
}

// One read_tag call on the file made by WriteSample. tag_name matters for ZKF_TAG_NAMED and is
// null for the numbered tags.
struct TagCase {
    const char* name;
    uint32_t tag;
    const char* tag_name;
    int buffer_size;  // -1: no buffer
    int expected_result;
    uint32_t expected_length;
    std::string expected_text;  // compared up to its length (and its NUL when it fits)
};

// GoogleTest finds this overload by argument lookup and prints the case name on failure. Without
// it the parameter would be shown as raw bytes.
void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

class V264TagTest : public V264ReaderTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(V264TagTest, ReadTag) {
    const TagCase& c = GetParam();
    const std::string path = dir / "tags.v264";
    WriteSample(path);
    void* h = Open(path);
    // An exactly sized heap buffer, so that a write past it is caught.
    std::vector<uint8_t> buffer(c.buffer_size > 0 ? size_t(c.buffer_size) : 0);
    uint32_t length = c.buffer_size > 0 ? uint32_t(c.buffer_size) : 0;
    void* out = c.buffer_size >= 0 ? buffer.data() : nullptr;
    // An empty vector may return a non-null pointer from data(), so size 0 is turned into null
    // here and behaves like -1.
    if (c.buffer_size == 0) out = nullptr;
    EXPECT_EQ(r->read_tag(c.tag, c.tag_name, out, &length, h), c.expected_result);
    EXPECT_EQ(length, c.expected_length);
    // After an error, or for an empty expected text, only the result and the length are compared.
    if (c.expected_result == 0 && !c.expected_text.empty()) {
        ASSERT_GE(buffer.size(), c.expected_text.size());
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + c.expected_text.size()),
                  c.expected_text);
        // Text must be terminated where there is room: "hello" in 8 bytes needs a 0 at index 5,
        // while in exactly 5 bytes there is no place to look.
        if (buffer.size() > c.expected_text.size()) {
            EXPECT_EQ(buffer[c.expected_text.size()], 0);
        }
    }
    r->close(h);
}

const std::string kT32(32, 'T');
// The length is given because the literal holds zero bytes, at which a plain C string would end.
// The value is 44 as a little-endian 32-bit number, as WriteSample stored it.
const std::string kValue44("\x2c\0\0\0", 4);

// The reported length follows different rules by kind of tag. A written numbered text reports its
// 33-byte field, whatever the text, but an unset one reports 1. A value reports 4. A named tag
// reports its text plus the terminator on success, so "hello" gives 6 even when only 5 bytes fit,
// but 5 when the buffer is too small. If there is no such tag, the length keeps the value passed
// in. A null buffer with length 0 is a size query for a value and succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, V264TagTest,
    ::testing::Values(
        TagCase{"TextFits", 1, nullptr, 33, 0, 33, "cam-1"},
        TagCase{"TextBufferBelow32", 1, nullptr, 31, ZKF_ERR_BUFFER_TOO_SMALL, 33, ""},
        TagCase{"Text32NeedsRoomForItsEnd", 3, nullptr, 32, ZKF_ERR_BUFFER_TOO_SMALL, 33, ""},
        TagCase{"Text32", 3, nullptr, 33, 0, 33, kT32},
        TagCase{"EmptyText", 2, nullptr, 33, 0, 1, ""},
        TagCase{"ValueSizeQuery", 4, nullptr, -1, 0, 4, ""},
        TagCase{"ValueBufferTooSmall", 4, nullptr, 2, ZKF_ERR_BUFFER_TOO_SMALL, 4, ""},
        TagCase{"Value", 4, nullptr, 4, 0, 4, kValue44},
        TagCase{"NamedExactBuffer", ZKF_TAG_NAMED, "title", 5, 0, 6, "hello"},
        TagCase{"NamedWithRoom", ZKF_TAG_NAMED, "title", 8, 0, 6, "hello"},
        TagCase{"NamedBufferTooSmall", ZKF_TAG_NAMED, "title", 4, ZKF_ERR_BUFFER_TOO_SMALL, 5, ""},
        TagCase{"NamedIsCaseSensitive", ZKF_TAG_NAMED, "Title", 8, ZKF_ERR_NO_TAG, 8, ""},
        TagCase{"NamedEmpty", ZKF_TAG_NAMED, "x", 8, 0, 1, ""},
        TagCase{"UnknownNumber", 9, nullptr, 8, ZKF_ERR_NO_TAG, 8, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A text tag fills the whole field it reports (33 bytes, or the 32 a
// buffer of that size holds): nothing of the caller's earlier contents is
// left behind the text, and nothing past the field is touched.
TEST_F(V264ReaderTest, TextTagWritesItsWholeField) {
    const std::string path = dir / "tags.v264";
    WriteSample(path);
    void* h = Open(path);
    struct Row {
        uint32_t tag;
        size_t buffer_size;
        std::string text;
    };
    // A 32-byte buffer is enough for "cam-1" though the reported length is 33. The 32-character
    // text is tried only from 33 bytes up, since it needs its terminator.
    for (const Row& row : {Row{1, 33, "cam-1"}, Row{1, 40, "cam-1"}, Row{1, 32, "cam-1"},
                           Row{3, 33, std::string(32, 'T')}, Row{3, 40, std::string(32, 'T')}}) {
        SCOPED_TRACE(std::to_string(row.tag) + " into " + std::to_string(row.buffer_size));
        // The 0xAA filling makes untouched bytes visible, in contrast to the zeros the reader has
        // to write.
        std::vector<uint8_t> buffer(row.buffer_size, 0xAA);
        uint32_t length = uint32_t(buffer.size());
        ASSERT_EQ(r->read_tag(row.tag, nullptr, buffer.data(), &length, h), 0);
        EXPECT_EQ(length, 33u);
        // For "cam-1" in 40 bytes the expected result is 5 letters, 28 zeros up to the end of the
        // 33-byte field, then 7 bytes still 0xAA.
        const size_t field = std::min<size_t>(row.buffer_size, 33);
        std::vector<uint8_t> expected(row.buffer_size, 0xAA);
        std::fill(expected.begin(), expected.begin() + field, 0);
        std::copy(row.text.begin(), row.text.end(), expected.begin());
        EXPECT_EQ(buffer, expected);
    }
    r->close(h);
}

TEST_F(V264ReaderTest, FileInformation) {
    const std::string path = dir / "sample.v264";
    WriteSample(path);
    // Both structures start zeroed because memcmp below compares them whole, so bytes that the
    // reader does not set must be equal as well.
    FileInfo probed{};
    ASSERT_EQ(r->probe(path.c_str(), &probed), 0);
    void* h = Open(path);
    FileInfo opened{};
    ASSERT_EQ(r->get_info(&opened, h), 0);
    EXPECT_EQ(std::memcmp(&probed, &opened, sizeof probed), 0);
    EXPECT_STREQ(opened.tag1, "cam-1");
    EXPECT_EQ(std::string(opened.tag3), std::string(31, 'T'));  // terminated within 32 bytes
    EXPECT_EQ(opened.tag4, 44u);
    EXPECT_EQ(opened.tag7, 77u);
    // Times are kept in whole seconds: the last video frame is at 29 * 40 = 1160 ms, which adds 1
    // second, and the duration follows as 1000 rather than 1160.
    EXPECT_EQ(opened.end_time, opened.start_time + 1);  // 1160 ms of video
    EXPECT_EQ(opened.duration_ms, 1000u);
    EXPECT_EQ(opened.file_length, test_support::read_file(path).size());
    EXPECT_EQ(opened.sample_rate, 8000u);
    EXPECT_EQ(opened.bits_per_sample, 16u);
    EXPECT_EQ(opened.channels, 1u);
    r->close(h);
    FileInfo found{};
    // The lookup returns the very same reader table and fills in the file's information on the
    // way. For a path with no file it returns null.
    EXPECT_EQ(recfile::FindFileReader(path.c_str(), &found), r);
    EXPECT_EQ(found.tag4, 44u);
    EXPECT_EQ(recfile::FindFileReader((dir / "none.v264").c_str(), &found), nullptr);
}

TEST_F(V264ReaderTest, SeekLandsOnTheLastKeyFrameAtOrBefore) {
    const std::string path = dir / "sample.v264";
    WriteSample(path);
    void* h = Open(path);
    // Key frames are at 0, 400 and 800. 399 and 400 test both sides of a key frame, and 99999 lies
    // beyond the last frame and still gives the last key frame.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},     {399, 0},    {400, 400},
                                                   {401, 400}, {1000, 800}, {99999, 800}};
    for (auto [target, key_ts] : cases) {
        EXPECT_EQ(r->seek(target, h), key_ts) << target;
        // The returned stamp alone would not show that the position moved, so the next record must
        // be that key frame too, and not the audio near it.
        uint32_t kind, ts, flags, length;
        ASSERT_EQ(r->read_frame_header(&kind, &ts, &flags, &length, h), 0);
        EXPECT_EQ(ts, key_ts);
        EXPECT_EQ(kind, 1u);
        EXPECT_EQ(flags & 1, 1u);
    }
    r->close(h);
}

TEST_F(V264ReaderTest, UnclosedFilePlaysFromTheStartAndSeeksToItsFirstRecord) {
    const std::string path = dir / "sample.v264";
    WriteSample(path);
    auto bytes = test_support::read_file(path);
    // The offset of the index is at byte 148, little-endian. Three bytes are enough: the records
    // take 1515 bytes after the 208 of the header and its extension, so the index starts at 1723.
    const uint32_t index_offset = bytes[148] | bytes[149] << 8 | bytes[150] << 16;
    bytes.resize(index_offset);
    // Together with the cut above, clearing the two words at 144 and 148 leaves the state of a
    // recording that was never closed: records, but no index, no named tags and no pointer to
    // them.
    std::fill(bytes.begin() + 144, bytes.begin() + 152, 0);
    write_file(path, bytes);
    void* h = Open(path);
    int last = 0;
    EXPECT_EQ(ReadAll(h, &last).size(), 45u);
    EXPECT_EQ(last, ZKF_ERR_END_OF_FILE);
    // With no index there is no key frame to look up, so even 800 goes back to the first record.
    // The second ReadAll then has to give all 45 frames again.
    EXPECT_EQ(r->seek(800, h), 0u);
    EXPECT_EQ(ReadAll(h, &last).size(), 45u);
    r->close(h);
}

// Hand-made files.
struct DamageCase {
    const char* name;
    std::function<Bytes()> build;
    // This result is expected from both probe and open. If it is not 0, nothing is read and stamps
    // stays empty.
    int open_result;
    std::vector<uint32_t> stamps;  // read until the end
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<uint8_t> Payload(size_t n) {
    return std::vector<uint8_t>(n, 0x22);
}

// Builds a current-version file with records at 0, 40 and 80 ms. The first callback adds bytes
// after the first record, the second writes something in place of the record at 40. The record at
// 80 is always intact, so its stamp in the result shows that the reader found its way past the
// damage.
Bytes ThreeRecordsWith(const std::function<void(Bytes&)>& between_first_and_second,
                       const std::function<void(Bytes&)>& instead_of_second = nullptr) {
    Bytes b = V264Header();
    // The 64-byte extension follows the 144-byte header, which puts the first record at 208.
    b.Fill(0, 64);
    V264Record(b, 1, 0, 1, Payload(6));
    // A null std::function tests as false, so passing nullptr simply skips the step.
    if (between_first_and_second) between_first_and_second(b);
    if (instead_of_second)
        instead_of_second(b);
    else
        V264Record(b, 1, 40, 0, Payload(5));
    V264Record(b, 1, 80, 0, Payload(7));
    return b;
}

class V264DamageTest : public V264ReaderTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(V264DamageTest, ReadsWhatIsLeft) {
    const DamageCase& c = GetParam();
    const std::string path = dir / "damaged.v264";
    write_file(path, c.build().Data());
    FileInfo info;
    EXPECT_EQ(r->probe(path.c_str(), &info), c.open_result);
    void* h = Open(path, c.open_result);
    if (c.open_result != 0) {
        // A failed open must leave the handle null, and the test ends here as there is nothing to
        // read or close.
        EXPECT_EQ(h, nullptr);
        return;
    }
    int last = 0;
    EXPECT_EQ(ReadAll(h, &last), c.stamps);
    EXPECT_EQ(last, ZKF_ERR_END_OF_FILE);
    // Reading again after a seek to the start must skip the same damage and give the same stamps,
    // so the first pass may leave nothing behind that changes the second.
    r->seek(0, h);
    EXPECT_EQ(ReadAll(h, &last), c.stamps);
    r->close(h);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, V264DamageTest,
    ::testing::Values(
        DamageCase{"ShortHeader",
                   [] {
                       // Only 100 of the 144 header bytes are kept, so the file ends inside the
                       // header.
                       Bytes b = V264Header();
                       return Bytes().Raw({b.Data().begin(), b.Data().begin() + 100});
                   },
                   ZKF_ERR_BAD_FORMAT,
                   {}},
        DamageCase{"BadMagic",
                   [] {
                       Bytes b = ThreeRecordsWith(nullptr);
                       b.Put32(0, 0x34363268);  // "h264"
                       return b;
                   },
                   ZKF_ERR_BAD_FORMAT,
                   {}},
        DamageCase{"HeaderSizeNot144",
                   [] {
                       Bytes b = ThreeRecordsWith(nullptr);
                       // The second word of the header is its own size, and only 144 is accepted.
                       b.Put32(4, 140);
                       return b;
                   },
                   ZKF_ERR_BAD_VERSION,
                   {}},
        DamageCase{"Version260",
                   [] {
                       Bytes b = ThreeRecordsWith(nullptr);
                       // The word at 8 is the version. The writer stores 259 and the old layout
                       // below uses 258, so 260 is the first number above the known ones.
                       b.Put32(8, 260);
                       return b;
                   },
                   ZKF_ERR_BAD_VERSION,
                   {}},
        DamageCase{"Intact", [] { return ThreeRecordsWith(nullptr); }, 0, {0, 40, 80}},
        DamageCase{"RecordSizeZero",
                   [] {
                       // The size word counts the data plus 8 bytes for stamp and flags. A size of
                       // 0 cannot cover even those, and a reader that advanced by it could stay
                       // where it is.
                       return ThreeRecordsWith(nullptr,
                                               [](Bytes& b) { b.U32(1).U32(0).U32(40).U32(0); });
                   },
                   0,
                   {0, 80}},
        DamageCase{"RecordSizeBelow8",
                   [] {
                       // 5 is not zero, but still less than the 8 bytes that stamp and flags take.
                       return ThreeRecordsWith(nullptr,
                                               [](Bytes& b) { b.U32(1).U32(5).U32(40).U32(0); });
                   },
                   0,
                   {0, 80}},
        DamageCase{"RecordSizeHuge",
                   [] {
                       return ThreeRecordsWith(nullptr, [](Bytes& b) {
                           // The record starts at 230, so its end, 230 + 8 + 0xFFFFFFF0, would
                           // wrap to 222 in 32 bits and appear to lie inside the file.
                           b.U32(1).U32(0xFFFFFFF0u).U32(40).U32(0).Raw(Payload(5));
                       });
                   },
                   0,
                   {0, 80}},
        DamageCase{"KindAbove100",
                   [] {
                       // The record is well formed apart from its kind, so the kind alone must be
                       // enough to pass over it.
                       return ThreeRecordsWith(
                           nullptr, [](Bytes& b) { V264Record(b, 200, 40, 0, Payload(5)); });
                   },
                   0,
                   {0, 80}},
        DamageCase{"GarbageBetweenRecords",
                   [] { return ThreeRecordsWith([](Bytes& b) { b.Fill(0xEE, 37); }); },
                   0,
                   {0, 40, 80}},
        DamageCase{"ZerosBetweenRecords",
                   [] { return ThreeRecordsWith([](Bytes& b) { b.Fill(0, 13); }); },
                   0,
                   {0, 40, 80}},
        DamageCase{"TruncatedLastRecord",
                   [] {
                       Bytes b = ThreeRecordsWith(nullptr);
                       // Three of the last record's seven payload bytes are gone. The record is
                       // left out altogether rather than returned short, and the file still ends
                       // with the normal end code.
                       return Bytes().Raw({b.Data().begin(), b.Data().end() - 3});
                   },
                   0,
                   {0, 40}},
        DamageCase{"IndexChunkRunsPastTheEnd",
                   [] {
                       Bytes b = ThreeRecordsWith(nullptr);
                       const uint32_t index_at = uint32_t(b.Size());
                       // The index chunk claims 800 bytes but holds a single 8-byte entry, stamp 0
                       // at offset 208. A bad index must not stop the file from opening or its
                       // records from being read.
                       b.U32(0xA1).U32(800).U32(0).U32(208);
                       b.Put32(144, 1);
                       b.Put32(148, index_at);
                       return b;
                   },
                   0,
                   {0, 40, 80}},
        DamageCase{"IndexOffsetPastTheEnd",
                   [] {
                       Bytes b = ThreeRecordsWith(nullptr);
                       b.U32(0xA1).U32(8).U32(0).U32(208).U32(0xA2).U32(0);
                       b.Put32(144, 1);
                       // Here the index itself is well formed, with one entry and an empty tag
                       // table, but the header points far outside the file.
                       b.Put32(148, 999999);
                       return b;
                   },
                   0,
                   {0, 40, 80}},
        DamageCase{"OldVersion",
                   [] {
                       // Version 258 has another record layout: stamp, one byte of kind, then for
                       // video a key flag and a length, for audio only a length, then the data.
                       // The second argument is the length of the extension, which has to be
                       // skipped in full to find the first record.
                       Bytes b = V264Header(258, 100);
                       b.Fill(0x5A, 100);  // extension larger than its 64-byte block
                       b.U32(0).U8(1).U32(1).U32(3).Raw(Payload(3));  // video
                       b.U32(20).U8(2).U32(2).Raw(Payload(2));        // audio
                       // A record of an unknown kind has no length to go by, so the reader has to
                       // search for the next record, the one at 40.
                       b.U32(30).U8(77);                              // unknown kind
                       b.U32(40).U8(1).U32(0).U32(2).Raw(Payload(2));
                       return b;
                   },
                   0,
                   {0, 20, 40}},
        // The last record is cut short; its payload holds bytes that look
        // like a whole record, which was never written.
        DamageCase{"OldVersionCutLastRecord",
                   [] {
                       Bytes b = V264Header(258, 64);
                       b.Fill(0, 64);
                       b.U32(0).U8(1).U32(1).U32(3).Raw(Payload(3));
                       // The header promises 60 bytes and only 16 follow. The reader must stop
                       // here: if it searched on, it would return the lookalike audio record with
                       // stamp 99.
                       b.U32(40).U8(1).U32(0).U32(60);
                       b.U32(99).U8(2).U32(2).Raw(Payload(2)).Raw(Payload(5));
                       return b;
                   },
                   0,
                   {0}},
        // Stepping over a record of an unknown kind passes payload bytes that
        // look like a record but do not end where a record begins.
        DamageCase{"OldVersionResyncChecksWhereARecordEnds",
                   [] {
                       Bytes b = V264Header(258, 64);
                       b.Fill(0, 64);
                       b.U32(0).U8(1).U32(1).U32(3).Raw(Payload(3));
                       b.U32(20).U8(77).U32(9).U32(16);  // unknown kind with a payload
                       // The lookalike is complete, with one byte of data, but the 0xEE bytes
                       // after it start no record. That is why the reader must also check what
                       // follows a candidate before it accepts one with stamp 99.
                       b.U32(99).U8(2).U32(1).U8(0x22);  // looks like an audio record
                       b.Fill(0xEE, 3);
                       b.U32(40).U8(1).U32(0).U32(2).Raw(Payload(2));
                       return b;
                   },
                   0,
                   {0, 40}},
        DamageCase{"OldVersionCutHeader",
                   [] {
                       Bytes b = V264Header(258, 64);
                       b.Fill(0, 64);
                       b.U32(0).U8(1).U32(1).U32(3).Raw(Payload(3));
                       // The file ends before the length word of the second record, so there is no
                       // payload size to read. This counts as the end of the file, not as an
                       // error.
                       b.U32(40).U8(1).U32(0);
                       return b;
                   },
                   0,
                   {0}},
        DamageCase{"OldVersionHugeExtension",
                   [] {
                       // The extension claims to reach far past the end. The file still opens, but
                       // the record after the 64 bytes is not found, since by that length it lies
                       // inside the extension.
                       Bytes b = V264Header(258, 0xFFFFFF00u);
                       b.Fill(0x5A, 64);
                       b.U32(0).U8(1).U32(1).U32(3).Raw(Payload(3));
                       return b;
                   },
                   0,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(V264ReaderTest, FileWithOnlyAHeaderEndsAtOnce) {
    const std::string path = dir / "empty.v264";
    Bytes b = V264Header();
    // Ten bytes stand where the 64-byte extension belongs. Open accepts this, and the first read
    // reports the end.
    b.Fill(0, 10);  // a short extension
    write_file(path, b.Data());
    void* h = Open(path);
    int last = 0;
    EXPECT_TRUE(ReadAll(h, &last).empty());
    EXPECT_EQ(last, ZKF_ERR_END_OF_FILE);
    r->close(h);
    EXPECT_EQ(r->open((dir / "missing.v264").c_str(), &h), ZKF_ERR_CANNOT_OPEN);
}

// Random damage anywhere: the reader gives frames or a result code, never
// more than the buffer holds, and always comes to an end.
TEST_F(V264ReaderTest, RandomDamageNeverOverrunsOrHangs) {
    const std::string good = dir / "good.v264";
    WriteSample(good);
    const auto original = test_support::read_file(good);
    // With a fixed seed the generator gives the same sequence on every run, so a failing round can
    // be repeated.
    std::mt19937 random(12345);
    const std::string path = dir / "mutated.v264";
    for (int round = 0; round < 300; ++round) {
        auto bytes = original;
        const int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i) {
            const size_t at = random() % bytes.size();
            // About a third of the changes write 0xFF, which turns length and offset bytes into
            // very large values more often than random bytes would.
            bytes[at] = (random() % 3 == 0) ? 0xFF : uint8_t(random());
        }
        // Roughly one round in five also cuts the file, possibly down to nothing.
        if (random() % 5 == 0) bytes.resize(random() % bytes.size());
        write_file(path, bytes);
        void* h = nullptr;
        // Refusing a damaged file is a valid outcome, and there is then no handle to close.
        if (r->open(path.c_str(), &h) != 0) continue;
        // The largest undamaged frame is 39 bytes, so a request for more than 64 comes from a
        // damaged length.
        std::vector<uint8_t> buffer(64);
        for (int i = 0; i < 200; ++i) {
            uint32_t kind, ts, flags, length = uint32_t(buffer.size());
            const int rc = r->read_frame(&kind, &ts, buffer.data(), &length, &flags, h);
            if (rc == ZKF_ERR_BUFFER_TOO_SMALL) {
                // A damaged length may ask for a huge buffer. Above 1 MiB the round stops reading
                // instead of allocating it.
                if (length > (1u << 20)) break;
                buffer.resize(length);
                // The frame was not consumed, so the next pass asks for it again with the larger
                // buffer. The retry uses up one of the 200 passes, which keeps the loop finite.
                continue;
            }
            if (rc != 0) break;
            ASSERT_LE(length, buffer.size());
            // Seeking on passes 16, 33, 50 and so on mixes jumps into the reads. Targets reach
            // 1999, past the last frame at 1160, and may use a damaged index.
            if (i % 17 == 16) r->seek(random() % 2000, h);
        }
        std::vector<uint8_t> tag(40);
        uint32_t length = uint32_t(tag.size());
        // The results are ignored, as the damage may have changed or removed the tags. What counts
        // is that the calls return and stay within the 40 bytes.
        r->read_tag(ZKF_TAG_NAMED, "title", tag.data(), &length, h);
        length = uint32_t(tag.size());
        r->read_tag(3, nullptr, tag.data(), &length, h);
        r->close(h);
    }
}

}  // namespace
