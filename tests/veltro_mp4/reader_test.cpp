// Reading recordings back, the writer's other modes and the operation
// tables.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "tests/veltro_mp4/recording_fixture.h"
#include "veltro/media/mp4/nal_units.h"

namespace {

using namespace mp4_test;
using veltro::mp4::GetMp4FileOps;
using veltro::mp4::Mp4Reader;
using veltro::mp4::Mp4Writer;

// Builds a two-second stream of pictures and sound, writes it through the writer's modes and
// checks what Mp4Reader gives back. The same frame list serves as the writer's input and, through
// as_read_back, as the expected output. Writers are closed before their file is read. The later
// tests damage a finished file in memory and repeat the round trip through the function tables,
// where an opaque handle carries the state from call to call.
struct StreamFrame {
    uint32_t codec;
    uint32_t time_ms;
    std::vector<uint8_t> data;
};

// 2 s of video at 25 fps with key frames every 25 frames and AAC every
// 128 ms, in arrival order.
std::vector<StreamFrame> sample_stream() {
    // Sound times are 5 ms off the 128 ms grid, so the first sound frame (3005) comes after the
    // first picture (3000). The last picture is at 4960, which lets in sound up to 3000 + 15 * 128
    // + 5 = 4925: 16 frames, 66 with the 50 pictures.
    std::vector<StreamFrame> frames;
    uint32_t next_audio = 3000;
    for (uint32_t i = 0; i < 50; ++i) {
        const uint32_t t = 3000 + i * 40;
        while (i > 0 && next_audio + 5 <= t) {
            frames.push_back({59, next_audio + 5, aac_frame(uint8_t(next_audio / 128))});
            next_audio += 128;
        }
        // Key frames fall on i = 0 and 25, that is 0 and 1000 ms after the start. The fill is i +
        // 1 so that it is never 0: the unit walker drops zeros at the end of a unit, and the frame
        // would not compare equal.
        frames.push_back({1, t, i % 25 == 0 ? key_frame(uint8_t(i + 1)) : p_frame(uint8_t(i + 1))});
    }
    return frames;
}

// What the reader gives back for a frame: every unit behind 00 00 00 01.
std::vector<uint8_t> as_read_back(const StreamFrame& f) {
    // Sound comes back unchanged. Pictures may differ from what was written, since start codes
    // come back as four bytes whatever they were: a key frame goes in with 50 bytes and comes out
    // with 51.
    if (f.codec != 1) return f.data;
    std::vector<uint8_t> out;
    veltro::mp4::NalUnitWalker walker(f.data);
    for (auto unit = walker.next(); !unit.empty(); unit = walker.next()) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// A failed ASSERT leaves only this helper, not the calling test, which goes on to close the
// writer.
void write_all(Mp4Writer& writer, const std::vector<StreamFrame>& frames) {
    for (const StreamFrame& f : frames)
        ASSERT_EQ(writer.write_frame(f.codec, f.time_ms, f.data), 0);
}

TEST(Reader, RoundTripGivesEveryFrameInTimeOrderWithStartCodes) {
    test_support::TempDir dir;
    const auto frames = sample_stream();
    const std::string path = dir / "rec.mp4";
    // Taken before the writer opens, so the start time in the file cannot be earlier.
    const uint32_t before = uint32_t(std::time(nullptr));
    {
        Mp4Writer writer;
        ASSERT_EQ(writer.open(path), 0);
        write_all(writer, frames);
        ASSERT_EQ(writer.close(), 0);
    }
    Mp4Reader reader;
    ASSERT_EQ(reader.open(path), 0);
    const FileInfo info = reader.info();
    EXPECT_GE(info.start_time, before);
    // The sound runs longest: 16 AAC frames of 128 ms.
    EXPECT_EQ(info.duration_ms, 16u * 128);
    EXPECT_EQ(info.file_length, std::filesystem::file_size(path));

    std::vector<uint8_t> buffer(4096);
    size_t index = 0;
    Mp4Reader::FrameHeader header;
    int32_t rc;
    while ((rc = reader.read(header, buffer)) == 0) {
        ASSERT_LT(index, frames.size());
        const StreamFrame& f = frames[index++];
        EXPECT_EQ(header.codec, f.codec);
        // Each track counts from its own first frame, so the 5 ms vanish and sound lands on
        // multiples of 128. Both tracks then have a frame at 0, 640, 1280 and 1920 ms, where the
        // picture must come first, as it did on arrival.
        EXPECT_EQ(header.timestamp_ms, f.time_ms - 3000 - (f.codec == 59 ? 5 : 0)) << index;
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + header.size),
                  as_read_back(f));
        if (f.codec == 1) {
            // Rebuilds a key frame with this frame's fill, which is its last byte; the two are
            // equal only if the frame was a key frame.
            EXPECT_EQ(header.key, f.data == key_frame(f.data.back()));
        }
    }
    // 1105 is the end of the file. Another code would mean that reading broke off early.
    EXPECT_EQ(rc, 1105);
    EXPECT_EQ(index, frames.size());
}

TEST(Reader, SmallBufferKeepsTheFrameNextAndSeekLandsOnKeyFrames) {
    test_support::TempDir dir;
    const std::string path = dir / "rec.mp4";
    {
        Mp4Writer writer;
        ASSERT_EQ(writer.open(path), 0);
        write_all(writer, sample_stream());
        ASSERT_EQ(writer.close(), 0);
    }
    Mp4Reader reader;
    ASSERT_EQ(reader.open(path), 0);
    std::vector<uint8_t> small(4);
    Mp4Reader::FrameHeader header;
    // Too small a buffer gives 1104 and still sets header.size to the bytes needed, 51 here. The
    // frame is not consumed, so the retry below gets the same one.
    EXPECT_EQ(reader.read(header, small), 1104);
    const uint32_t needed = header.size;
    std::vector<uint8_t> buffer(needed);
    EXPECT_EQ(reader.read(header, buffer), 0);
    EXPECT_EQ(header.size, needed);
    EXPECT_TRUE(header.key);

    // seek goes back to the last key frame at or before the time asked for and returns its time; a
    // time past the end gives the last key frame.
    EXPECT_EQ(reader.seek(1500), 1000u);  // key frames at 0 and 1000 ms
    // The next frame has to be the picture at 1000 ms, not the sound at 896 that lies before it.
    ASSERT_EQ(reader.peek(header), 0);
    EXPECT_EQ(header.codec, 1u);
    EXPECT_TRUE(header.key);
    EXPECT_EQ(header.timestamp_ms, 1000u);
    EXPECT_EQ(reader.seek(999), 0u);
    EXPECT_EQ(reader.seek(99999), 1000u);
}

TEST(Reader, IndexFirstAndPreparedModesMakeThePlainLayoutsIndexFirst) {
    test_support::TempDir dir;
    const auto frames = sample_stream();
    const std::string first = dir / "first.mp4";
    const std::string prepared = dir / "prepared.mp4";
    {
        Mp4Writer writer;
        ASSERT_EQ(writer.open_index_first(first), 0);
        write_all(writer, frames);
        ASSERT_EQ(writer.close(), 0);
    }
    {
        Mp4Writer writer;
        // Two passes on one writer: the first collects the index without a file, the second writes
        // that index and then the same frames behind it. The object must live through both, and
        // close ends each pass.
        ASSERT_EQ(writer.open_index_only(), 0);
        write_all(writer, frames);
        ASSERT_EQ(writer.close(), 0);
        ASSERT_EQ(writer.write_prepared(prepared), 0);
        write_all(writer, frames);
        ASSERT_EQ(writer.close(), 0);
    }
    // No temporary file is left beside the recording.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2u);
    // Creation times aside, both files are the same; moov comes before mdat.
    auto a = file_bytes(first);
    auto b = file_bytes(prepared);
    // The two files may carry different creation times, so sizes are compared, not bytes.
    ASSERT_EQ(a.size(), b.size());
    const auto moov = find_box(a, "moov");
    const auto mdat = find_box(a, "mdat");
    ASSERT_TRUE(moov && mdat);
    // Both point into the same vector, so their order is the order in the file.
    EXPECT_LT(moov->data(), mdat->data());

    for (const std::string& path : {first, prepared}) {
        Mp4Reader reader;
        ASSERT_EQ(reader.open(path), 0) << path;
        std::vector<uint8_t> buffer(4096);
        Mp4Reader::FrameHeader header;
        size_t index = 0;
        while (reader.read(header, buffer) == 0) {
            ASSERT_LT(index, frames.size());
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + header.size),
                      as_read_back(frames[index]));
            ++index;
        }
        // The loop ends on any code but 0, so this count shows that no frame was lost to an error.
        EXPECT_EQ(index, frames.size()) << path;
    }
}

TEST(Reader, DamagedFilesGiveResultCodes) {
    test_support::TempDir dir;
    const std::string path = dir / "rec.mp4";
    {
        Mp4Writer writer;
        ASSERT_EQ(writer.open(path), 0);
        write_all(writer, sample_stream());
        ASSERT_EQ(writer.close(), 0);
    }
    const auto good = file_bytes(path);
    Mp4Reader reader;
    // A file that cannot be opened gives 1106, content that cannot be used 1101. The same reader
    // is opened again after each failure.
    EXPECT_EQ(reader.open((dir / "none.mp4").string()), 1106);
    EXPECT_EQ(reader.open_bytes({}), 1101);
    // 28 bytes are the ftyp box alone, without an index.
    EXPECT_EQ(reader.open_bytes(std::vector<uint8_t>(good.begin(), good.begin() + 28)), 1101);
    // The index cut off.
    EXPECT_EQ(reader.open_bytes(std::vector<uint8_t>(good.begin(), good.end() - 10)), 1101);

    // A chunk offset beyond the file: the sample is damaged, the next one reads.
    auto bad_offset = good;
    const auto stco = find_box(bad_offset, "moov/trak#0/mdia/minf/stbl/stco");
    ASSERT_TRUE(stco);
    // Skips size, type, version with flags and the entry count, 4 bytes each, to reach the high
    // byte of the first chunk's offset. 0x7F there moves the chunk to about 2 GB.
    const size_t at = size_t(stco->data() - bad_offset.data()) + 16;
    bad_offset[at] = 0x7F;
    ASSERT_EQ(reader.open_bytes(bad_offset), 0);
    std::vector<uint8_t> buffer(4096);
    Mp4Reader::FrameHeader header;
    // Unlike 1104, 1101 moves on to the next sample; a caller that keeps reading would otherwise
    // get the same error for ever.
    EXPECT_EQ(reader.read(header, buffer), 1101);
    EXPECT_EQ(reader.read(header, buffer), 0);

    // A unit length running past its sample.
    auto bad_length = good;
    const auto mdat = find_box(bad_length, "mdat");
    // The high byte of the first unit's length, which turns 27 into more than a billion in a
    // sample of 51 bytes. Opening still succeeds, because the damage is in the media and not in
    // the index.
    bad_length[size_t(mdat->data() - bad_length.data()) + 8] = 0x40;
    ASSERT_EQ(reader.open_bytes(bad_length), 0);
    EXPECT_EQ(reader.read(header, buffer), 1101);
}

TEST(OperationTables, WriteAndReadThroughTheTables) {
    test_support::TempDir dir;
    const auto* ops = GetMp4FileOps();
    const std::string path = dir / "rec.mp4";
    void* handle = nullptr;
    ASSERT_EQ(ops->writer.create(path.c_str(), 0, &handle), 0);
    const auto frames = sample_stream();
    for (const StreamFrame& f : frames)
        ASSERT_EQ(ops->writer.write_frame(f.codec, f.time_ms, f.data.data(),
                                          uint32_t(f.data.size()), 0, handle),
                  0);
    EXPECT_EQ(ops->writer.write_tag(5, nullptr, nullptr, 0, handle), 0);
    EXPECT_EQ(ops->writer.close(handle), 0);

    FileInfo info{};
    EXPECT_EQ(ops->reader.probe(path.c_str(), &info), 0);
    EXPECT_EQ(info.duration_ms, 16u * 128);
    EXPECT_EQ(ops->reader.probe((dir / "none").string().c_str(), &info), 1106);
    // These two entries are null, so a caller has to test them before calling.
    EXPECT_EQ(ops->reader.buffered_range, nullptr);
    EXPECT_EQ(ops->reader.next, nullptr);

    ASSERT_EQ(ops->reader.open(path.c_str(), &handle), 0);
    uint32_t codec = 0, ts = 0, key = 0, size = 0;
    ASSERT_EQ(ops->reader.read_frame_header(&codec, &ts, &key, &size, handle), 0);
    EXPECT_EQ(codec, 1u);
    EXPECT_EQ(key, 1u);
    std::vector<uint8_t> buffer(size);
    // length goes in as the buffer's capacity and comes out as the frame's size. One byte is too
    // little, so the call gives 1104 and the frame stays next.
    uint32_t length = 1;
    EXPECT_EQ(ops->reader.read_frame(&codec, &ts, buffer.data(), &length, &key, handle), 1104);
    EXPECT_EQ(length, size);
    size_t count = 0;
    for (;;) {
        // Set again before each call, because read_frame overwrites it. The buffer, sized for the
        // first key frame, is big enough for the whole stream: 51 bytes against 8 and 20 for the
        // other kinds.
        length = uint32_t(buffer.size());
        const int rc = ops->reader.read_frame(&codec, &ts, buffer.data(), &length, &key, handle);
        if (rc == 1105) break;
        ASSERT_EQ(rc, 0);
        ++count;
    }
    // The full count proves that neither read_frame_header nor the refused read used up a frame.
    EXPECT_EQ(count, frames.size());
    EXPECT_EQ(ops->reader.seek(1200, handle), 1000u);
    ops->reader.close(handle);

    // An index-only handle, then its header block written to a file.
    handle = reinterpret_cast<void*>(uintptr_t(1));
    // A null path asks for an index only. handle goes in as 1, which points at no object, and
    // comes back as the new writer's handle.
    ASSERT_EQ(ops->writer.create(nullptr, 0, &handle), 0);
    for (const StreamFrame& f : frames)
        ops->writer.write_frame(f.codec, f.time_ms, f.data.data(), uint32_t(f.data.size()), 0,
                                handle);
    EXPECT_EQ(ops->writer.close(handle), 0);  // kept
    const std::string prepared = dir / "prepared.mp4";
    // Here handle is input as well: it must still hold the closed index-only writer, whose index
    // goes to the file before the frames are sent a second time.
    ASSERT_EQ(ops->writer.create(prepared.c_str(), 0, &handle), 0);
    for (const StreamFrame& f : frames)
        ops->writer.write_frame(f.codec, f.time_ms, f.data.data(), uint32_t(f.data.size()), 0,
                                handle);
    EXPECT_EQ(ops->writer.close(handle), 0);
    EXPECT_EQ(ops->reader.probe(prepared.c_str(), &info), 0);

    // A handle that is no index-only writer is refused.
    int not_a_writer = 0;
    // A valid address that is not one of the writer's handles: create has to tell the two apart
    // and answer 1106, not use the memory as a writer.
    handle = &not_a_writer;
    EXPECT_EQ(ops->writer.create(prepared.c_str(), 0, &handle), 1106);
}

}  // namespace
