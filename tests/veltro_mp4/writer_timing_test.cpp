// Timing, sync samples and the recording's own rules: what goes in, when,
// and what a recording that never started leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "tests/veltro_mp4/recording_fixture.h"

namespace {

using namespace mp4_test;
using veltro::mp4::Mp4Writer;

// One write_frame call. A list of these is a recording's input, and its order is the order of the
// calls.
struct Frame {
    uint32_t codec;
    uint32_t time_ms;
    std::vector<uint8_t> data;
};

// Writes the frames in the order given, so a caller mixing sound and pictures has to place them in
// time itself. Every call must return 0, which includes frames the writer accepts but leaves out.
// The file is read only after close().
std::vector<uint8_t> record(const std::filesystem::path& path, const std::vector<Frame>& frames) {
    Mp4Writer writer;
    EXPECT_EQ(writer.open(path.string()), 0);
    for (const Frame& f : frames)
        EXPECT_EQ(writer.write_frame(f.codec, f.time_ms, f.data), 0);
    EXPECT_EQ(writer.close(), 0);
    return file_bytes(path);
}

// Returns a table's 32-bit words from offset 12, past the 8-byte box header and the 4 bytes of
// version and flags. Word 0 of stts and stss is thus the entry count. A missing box gives an empty
// list, so the comparison fails instead of reading nothing.
std::vector<uint32_t> table(const std::vector<uint8_t>& file, const std::string& track,
                            const std::string& name) {
    const auto box = find_box(file, "moov/trak#" + track + "/mdia/minf/stbl/" + name);
    if (!box) return {};
    return words(*box, 12);
}

// Adds count times delta over the runs, starting behind the entry count in word 0. For {2, 9, 40,
// 2, 100} that is 9 * 40 + 2 * 100 = 560.
uint32_t sum_stts(const std::vector<uint32_t>& stts) {
    uint32_t sum = 0;
    for (size_t i = 1; i + 1 < stts.size(); i += 2)
        sum += stts[i] * stts[i + 1];
    return sum;
}

// `at` counts from the start of the box, header included, so it differs per box type. A missing
// box reads as 0.
uint32_t duration_of(const std::vector<uint8_t>& file, const std::string& path, size_t at) {
    const auto box = find_box(file, path);
    return box ? be32(*box, at) : 0;
}

// Seven pictures have six gaps: 40, 40, 40, 80, 40, 40. The last picture has no successor and
// repeats the gap before it, which makes the final run three long.
TEST(WriterTiming, GapMakesItsOwnRunAndOnlyKeyFramesAreSync) {
    test_support::TempDir dir;
    std::vector<Frame> frames;
    frames.push_back({59, 500, aac_frame()});  // before the first picture: absent
    const uint32_t video_times[] = {1000, 1040, 1080, 1120, 1200, 1240, 1280};
    for (const uint32_t t : video_times) {
        const bool key = t == 1000 || t == 1200;
        frames.push_back({1, t, key ? key_frame() : p_frame()});
    }
    for (uint32_t t = 1005; t < 1300; t += 128)
        frames.push_back({59, t, aac_frame()});
    // record() keeps the list's order, so the sound appended after the pictures has to be merged
    // in by time first.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& a, const Frame& b) { return a.time_ms < b.time_ms; });
    const auto file = record(dir / "rec.mp4", frames);

    EXPECT_EQ(table(file, "0", "stts"), (std::vector<uint32_t>{3, 3, 40, 1, 80, 3, 40}));
    // Sample numbers count from 1: the key frames at 1000 and 1200 are the first and fifth
    // pictures.
    EXPECT_EQ(table(file, "0", "stss"), (std::vector<uint32_t>{2, 1, 5}));
    // Three AAC frames at 1005, 1133, 1261: none from before the picture.
    EXPECT_EQ(table(file, "1", "stts"), (std::vector<uint32_t>{1, 3, 128}));
    // The leading 0 says that the samples have no common size, so the count 3 is followed by one
    // size for each.
    EXPECT_EQ(table(file, "1", "stsz"), (std::vector<uint32_t>{0, 3, 20, 20, 20}));
}

// The first picture's time, 5000, must not show up in any duration: only the gaps count. Nine gaps
// of 40 and one of 100 make 460, and the last picture repeats the 100, giving 560.
TEST(WriterTiming, DurationsAreTheSumOfTheTimeToSampleTable) {
    test_support::TempDir dir;
    std::vector<Frame> frames;
    for (uint32_t i = 0; i < 10; ++i)
        frames.push_back({1, 5000 + i * 40, i == 0 ? key_frame() : p_frame()});
    frames.push_back({1, 5000 + 9 * 40 + 100, p_frame()});
    const auto file = record(dir / "rec.mp4", frames);
    const auto stts = table(file, "0", "stts");
    EXPECT_EQ(stts, (std::vector<uint32_t>{2, 9, 40, 2, 100}));
    const uint32_t sum = sum_stts(stts);
    EXPECT_EQ(sum, 9 * 40 + 200u);
    // The offsets are those of the duration field in each version 0 box. mdhd counts in the
    // track's timescale and the others in the movie's; the test expects the same number in both.
    EXPECT_EQ(duration_of(file, "moov/trak#0/mdia/mdhd", 24), sum);
    EXPECT_EQ(duration_of(file, "moov/trak#0/tkhd", 28), sum);
    EXPECT_EQ(duration_of(file, "moov/trak#0/edts/elst", 16), sum);
    EXPECT_EQ(duration_of(file, "moov/mvhd", 24), sum);
}

TEST(WriterTiming, ClockGoingBackIsClampedAndRebased) {
    test_support::TempDir dir;
    // The device's clock jumps back by 10 s after the third frame, then
    // runs on: the recording goes on at its usual 40 ms steps.
    const uint32_t times[] = {20000, 20040, 20080, 10000, 10040, 10080};
    std::vector<Frame> frames;
    for (const uint32_t t : times)
        frames.push_back({1, t, t == 20000 ? key_frame() : p_frame()});
    // Sound on the old clock, then on the new one.
    frames.insert(frames.begin() + 1, {59, 20010, aac_frame()});
    // Position 5 already counts the sound inserted above, so this one lands right behind the
    // picture at 10000, the first on the new clock.
    frames.insert(frames.begin() + 5, {59, 10010, aac_frame()});
    const auto file = record(dir / "rec.mp4", frames);
    // The step from 20080 back to 10000 counts as 40 like its neighbours. Five gaps and the
    // repeated last one give 6 * 40 = 240.
    EXPECT_EQ(table(file, "0", "stts"), (std::vector<uint32_t>{1, 6, 40}));
    EXPECT_EQ(duration_of(file, "moov/mvhd", 24), 240u);
    const auto audio = table(file, "1", "stts");
    // Three words mean a single run: entry count, samples, delta. The lines below index into them,
    // so a wrong size has to end the test here.
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[1], 2u);
    // The sound track's only step is 20010 to 10010, which is backwards, so its delta may be 0 or
    // 1 but no wrapped, huge number.
    EXPECT_LE(audio[2], 1u);  // no step to be had from one delta yet
}

// With one sample there is no gap to repeat, so its delta is 0. The start time of 7 leaves no
// trace either.
TEST(WriterTiming, SingleSampleTrackLastsNothing) {
    test_support::TempDir dir;
    const auto file = record(dir / "rec.mp4", {{1, 7, key_frame()}});
    EXPECT_EQ(table(file, "0", "stts"), (std::vector<uint32_t>{1, 1, 0}));
    // Video only: no sound track, and the next track id follows id 1.
    EXPECT_FALSE(find_box(file, "moov/trak#1"));
    // Offset 104 is the next track id, the last word of a version 0 mvhd.
    EXPECT_EQ(duration_of(file, "moov/mvhd", 104), 2u);
}

TEST(WriterRules, RecordingThatNeverStartedLeavesNoFile) {
    test_support::TempDir dir;
    const auto empty = dir / "empty.mp4";
    const auto sound_only = dir / "sound.mp4";
    {
        Mp4Writer writer;
        ASSERT_EQ(writer.open(empty.string()), 0);
        // The file exists from open() on, so its absence at the end shows that closing removed it.
        EXPECT_TRUE(std::filesystem::exists(empty));
        EXPECT_EQ(writer.close(), 0);
    }
    {
        // Sound alone does not start a recording, though the write returns 0. There is no close()
        // call here: leaving the block runs the destructor, which must clean up before the checks
        // below.
        Mp4Writer writer;
        ASSERT_EQ(writer.open(sound_only.string()), 0);
        EXPECT_EQ(writer.write_audio_frame(59, 100, aac_frame()), 0);
    }  // closed by the destructor
    EXPECT_FALSE(std::filesystem::exists(empty));
    EXPECT_FALSE(std::filesystem::exists(sound_only));
}

TEST(WriterRules, NoAvcCWithoutASequenceParameterSet) {
    test_support::TempDir dir;
    std::vector<uint8_t> idr_only;
    append_unit(idr_only, {0x65, 0x88, 0x80, 0x40}, true);
    const auto file = record(dir / "rec.mp4", {{1, 0, idr_only}, {1, 40, p_frame()}});
    const auto entry = find_box(file, "moov/trak#0/mdia/minf/stbl/stsd/avc1");
    ASSERT_TRUE(entry);
    // 86 bytes are the 8-byte header and the 78 fixed bytes of a video sample entry, with no child
    // box behind them.
    EXPECT_EQ(entry->size(), 86u);
    EXPECT_FALSE(find_box(file, "moov/trak#0/mdia/minf/stbl/stsd/avc1/avcC"));
}

TEST(WriterRules, ParameterSetsAreTakenFromInsideLaterFrames) {
    test_support::TempDir dir;
    // The first frame has no SPS; the parameter sets come with the key frame.
    const auto file =
        record(dir / "rec.mp4", {{1, 0, p_frame()}, {1, 40, key_frame()}, {1, 80, p_frame()}});
    const auto avcc = find_box(file, "moov/trak#0/mdia/minf/stbl/stsd/avc1/avcC");
    ASSERT_TRUE(avcc);
    // Offset 16 skips the box header (8), the configuration fields up to the SPS count (6) and the
    // SPS length (2).
    EXPECT_EQ(std::vector<uint8_t>(avcc->begin() + 16, avcc->begin() + 16 + kSps1080.size()),
              kSps1080);
    // The opening P frame is kept as sample 1 but is not sync; the key frame is sample 2.
    EXPECT_EQ(table(file, "0", "stss"), (std::vector<uint32_t>{1, 2}));
}

TEST(WriterRules, CodecsTheFileCannotDescribeAreRefused) {
    test_support::TempDir dir;
    Mp4Writer writer;
    ASSERT_EQ(writer.open((dir / "rec.mp4").string()), 0);
    ASSERT_EQ(writer.write_video_frame(1, 0, key_frame()), 0);
    EXPECT_EQ(writer.write_audio_frame(52, 10, aac_frame()), 1101);  // PCM: no sample entry
    EXPECT_EQ(writer.write_audio_frame(56, 10, aac_frame()), 1101);  // G.726
    EXPECT_EQ(writer.write_frame(77, 10, aac_frame()), 1101);
    // 59 is accepted as sound below, yet not through the video call.
    EXPECT_EQ(writer.write_video_frame(59, 10, aac_frame()), 1101);
    // The first accepted sound settles the track's codec, so the refusal of 2 has to be tested
    // after it.
    EXPECT_EQ(writer.write_audio_frame(59, 10, aac_frame()), 0);
    EXPECT_EQ(writer.write_audio_frame(2, 20, aac_frame()), 1101);   // the track is AAC
    EXPECT_EQ(writer.write_video_frame(12, 40, aac_frame()), 1101);  // the track is H.264
    // Refused frames do not spoil the recording: it still closes with 0, and only writes after
    // that give 1106.
    EXPECT_EQ(writer.close(), 0);
    EXPECT_EQ(writer.write_video_frame(1, 80, p_frame()), 1106);
}

TEST(WriterRules, CreateFailsWhereNoFileCanBeMade) {
    test_support::TempDir dir;
    Mp4Writer writer;
    EXPECT_EQ(writer.open((dir / "missing" / "rec.mp4").string()), 1106);
    EXPECT_EQ(writer.open_index_first((dir / "missing" / "rec.mp4").string()), 1106);
    EXPECT_FALSE(writer.is_open());
}

TEST(WriterRules, JpegVideoTakesItsSizeFromTheFrameHeader) {
    test_support::TempDir dir;
    // SOI, an APP0 segment, SOF0 with height 480 and width 640.
    const std::vector<uint8_t> jpeg =
        hex("ffd8 ffe0 0004 0000 ffc0 0011 08 01e0 0280 03 012200 021101 031101 ffd9");
    const auto file = record(dir / "rec.mp4", {{12, 0, jpeg}, {12, 100, jpeg}});
    const auto entry = find_box(file, "moov/trak#0/mdia/minf/stbl/stsd/jpeg");
    ASSERT_TRUE(entry);
    // Width and height are two 16-bit fields read as one word: 0x0280 is 640 and 0x01e0 is 480.
    // The JPEG header stores them the other way round, height first.
    EXPECT_EQ(be32(*entry, 32), 0x028001e0u);
    EXPECT_EQ(table(file, "0", "stss"), (std::vector<uint32_t>{2, 1, 2}));
    const auto tkhd = find_box(file, "moov/trak#0/tkhd");
    // tkhd holds its sizes as 16.16 fixed point, hence the shift.
    EXPECT_EQ(be32(*tkhd, 84), 640u << 16);
    EXPECT_EQ(be32(*tkhd, 88), 480u << 16);
}

}  // namespace

namespace {

TEST(WriterRules, FullDiskIsReported) {
    // /dev/full takes the open and fails every write once stdio flushes.
    Mp4Writer writer;
    ASSERT_EQ(writer.open("/dev/full"), 0);
    const std::vector<uint8_t> big = [] {
        auto frame = key_frame();
        frame.resize(64 * 1024, 0x42);
        return frame;
    }();
    // Early writes may succeed while stdio still buffers, so the loop goes on until one fails. 64
    // frames of 64 KB, 4 MB in all, bound it.
    int32_t rc = 0;
    for (uint32_t i = 0; i < 64 && rc == 0; ++i)
        rc = writer.write_video_frame(1, i * 40, big);
    EXPECT_EQ(rc, 1106);
    // The failure sticks: later writes and close() report it too.
    EXPECT_EQ(writer.write_video_frame(1, 9999, big), 1106);
    EXPECT_EQ(writer.close(), 1106);
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(WriterRules, DeviceNamedAsTargetIsNeverRemoved) {
    Mp4Writer writer;
    ASSERT_EQ(writer.open("/dev/null"), 0);
    // An ordinary file without a picture would be removed at this point; a device must stay.
    EXPECT_EQ(writer.close(), 0);  // nothing recorded
    EXPECT_TRUE(std::filesystem::exists("/dev/null"));
}

}  // namespace

namespace {

TEST(WriterRules, UnreadableSpsStillDescribesTheStream) {
    test_support::TempDir dir;
    // A baseline SPS cut before its cropping flag: kept, size unknown.
    const std::vector<uint8_t> sps = hex("6742001eff");
    std::vector<uint8_t> frame;
    append_unit(frame, sps, true);
    append_unit(frame, kPps, true);
    append_unit(frame, {0x65, 0x88, 0x84, 0x10}, false);
    const auto file = record(dir / "rec.mp4", {{1, 0, frame}});
    const auto avcc = find_box(file, "moov/trak#0/mdia/minf/stbl/stsd/avc1/avcC");
    ASSERT_TRUE(avcc);
    // The SPS goes into avcC byte for byte, even though no size could be read from it; the track
    // width below is then 0.
    EXPECT_EQ(std::vector<uint8_t>(avcc->begin() + 16, avcc->begin() + 16 + sps.size()), sps);
    EXPECT_EQ(be32(*find_box(file, "moov/trak#0/tkhd"), 84), 0u);
}

}  // namespace

namespace {

TEST(WriterRules, FramesWithoutUnitsDoNotStartTheRecording) {
    test_support::TempDir dir;
    // An empty frame and a frame of start codes only come first: the
    // recording starts at the first real picture, and sound before it is out.
    const auto file = record(dir / "rec.mp4", {{1, 100, {}},
                                               {1, 140, hex("00000001 000001")},
                                               {59, 150, aac_frame()},
                                               {1, 200, key_frame()},
                                               {1, 240, p_frame()}});
    // Only the pictures at 200 and 240 are samples. The two frames without units were answered
    // with 0 but add neither a sample nor a gap.
    EXPECT_EQ(table(file, "0", "stts"), (std::vector<uint32_t>{1, 2, 40}));
    EXPECT_FALSE(find_box(file, "moov/trak#1"));
}

}  // namespace
