// Recording of a live session: where a recording begins (pre-record or the
// next key frame), the limits, and write failures that end it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zandor/session/h264_depacketizer.h"
#include "zandor/session/session_recorder.h"

namespace zandor {
namespace {

// A writer that keeps what it is given; it can fail writes after a count.
struct FakeFile {
    std::string name;
    uint32_t mode = 0;
    // Its size is also the number of successful writes, which FakeWrite compares with fail_after.
    std::vector<uint32_t> timestamps;
    std::vector<uint32_t> flags;
    std::vector<uint32_t> kinds;
    uint64_t bytes = 0;
    uint32_t start_tag = 0;
    // Any negative value turns the failures off.
    int fail_after = -1;  // writes that succeed before every write fails
    bool closed = false;
    // Makes FakeClose report failure. FakeWrite sets it on a refused write, and a test can set it
    // directly.
    bool failed = false;
};

// FakeCreate hands out the address of this one object, so tests can read the file after it is
// closed.
FakeFile g_file;

// Only name and mode are set, so a fail_after chosen before Start survives the creation.
int FakeCreate(const char* name, uint32_t mode, void** handle) {
    g_file.name = name;
    g_file.mode = mode;
    *handle = &g_file;
    return 1;
}

int FakeWrite(uint32_t kind, uint32_t ts, const uint8_t*, uint32_t length, uint32_t flags,
              void* handle) {
    auto* f = static_cast<FakeFile*>(handle);
    // Checked before anything is stored, so a refused write leaves no trace in the lists. With
    // fail_after 3, the fourth call finds three timestamps and fails.
    if (f->fail_after >= 0 && static_cast<int>(f->timestamps.size()) >= f->fail_after) {
        f->failed = true;
        return 0;
    }
    f->kinds.push_back(kind);
    f->timestamps.push_back(ts);
    f->flags.push_back(flags);
    f->bytes += length;
    return 1;
}

int FakeTag(uint32_t tag, const char*, const void* data, uint32_t length, void* handle) {
    // Only a start time of exactly four bytes is kept; other tags are accepted and dropped.
    if (tag == ZKF_TAG_START_TIME && length == 4)
        std::memcpy(&static_cast<FakeFile*>(handle)->start_tag, data, 4);
    return 1;
}

int FakeClose(void* handle) {
    auto* f = static_cast<FakeFile*>(handle);
    f->closed = true;
    return f->failed ? 0 : 1;
}

const FileWriterOps kFakeWriter = {&FakeCreate, &FakeWrite, &FakeTag, &FakeClose};

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what the previous test left in the global file, including fail_after and failed.
        g_file = FakeFile{};
        ring_.Init(300000, 12, 1000);
        recorder_.SetWriter(&kFakeWriter);
    }

    // Commits a frame of `length` bytes to the ring.
    FrameDesc* AddFrame(uint32_t ts, bool sps, uint32_t length = 100) {
        FrameDesc* f = ring_.GetWriteSlot();
        EXPECT_NE(f, nullptr);
        // Space is reserved before the data is filled in, and the frame is committed only when its
        // fields are complete.
        EXPECT_TRUE(ring_.Reserve(length));
        // The low five bits of the first byte are the NAL type: 0x67 gives 7 (SPS) and 0x41 gives
        // 1 (slice), in line with first_unit_type.
        std::memset(f->data, sps ? 0x67 : 0x41, length);
        f->length = length;
        f->kind = 1;
        f->timestamp = ts;
        f->first_unit_type = sps ? kNalSps : kNalSlice;
        f->key = sps ? 1 : 0;
        // Wall time is in seconds and the timestamp in milliseconds, so timestamp 100000 becomes
        // 1700000100.
        f->wall_time = 1700000000 + ts / 1000;
        EXPECT_TRUE(ring_.Commit(f));
        // Consumed at once, as the exported session does.
        ring_.Release(f);
        // Still usable after the release, which does not erase the frame: pre-record reads
        // released frames from the ring. Use the pointer before adding more frames, as the slot
        // may be taken again.
        return f;
    }

    // The frame `frame` was completed by the next one, of `next_type`.
    CSessionRecorder::Outcome Complete(FrameDesc* frame, uint8_t next_type, uint32_t next_ts,
                                       RecordLimits limits = {500, 7200}) {
        // The last argument is the rotation, here none. The type of the following frame matters
        // because it decides whether a recording can begin.
        return recorder_.OnVideoFrame(*frame, next_type, next_ts, limits, 0);
    }

    CFrameRing ring_;
    CSessionRecorder recorder_;
};

TEST_F(Recorder, PreRecordStartsAtTheRetainedKeyFrame) {
    // A key frame 12 s before the newest frame is still in the window.
    for (uint32_t ts = 0; ts <= 12000; ts += 500)
        AddFrame(100000 + ts, ts == 0);
    ASSERT_TRUE(recorder_.Start("a.v264", 1, true));
    EXPECT_EQ(recorder_.OnPacketTaken(ring_, {}, 0), CSessionRecorder::Outcome::kContinue);
    EXPECT_TRUE(recorder_.Started());
    // Timestamps 0 to 12000 in steps of 500 make 25 frames, all written by the single
    // OnPacketTaken call. At 100 bytes each they give the 2500 recorded bytes below.
    ASSERT_EQ(g_file.timestamps.size(), 25u);
    EXPECT_EQ(g_file.timestamps.front(), 100000u);
    EXPECT_EQ(g_file.flags.front(), 1u);
    // The start time is the wall time of the first recorded frame, not the time of the request.
    EXPECT_EQ(g_file.start_tag, 1700000100u);
    EXPECT_EQ(recorder_.StartTimestamp(), 100000u);
    EXPECT_EQ(recorder_.LastTimestamp(), 112000u);
    EXPECT_EQ(recorder_.RecordedBytes(), 2500u);
}

TEST_F(Recorder, PreRecordReachesBackJustOverTwentySeconds) {
    // Key frames at 0, 10, 19 and 22 s; the newest frame at 40 s.
    for (uint32_t ts = 0; ts <= 40000; ts += 1000)
        AddFrame(ts, ts == 0 || ts == 10000 || ts == 19000 || ts == 22000);
    ASSERT_TRUE(recorder_.Start("a.v264", 1, true));
    recorder_.OnPacketTaken(ring_, {}, 0);
    ASSERT_FALSE(g_file.timestamps.empty());
    // Seen from 40 s, the key frames lie 18, 21, 30 and 40 s back. The one at 21 s is chosen, so
    // the search goes on past the 18 s one and ends at the first that is more than 20 s old.
    EXPECT_EQ(g_file.timestamps.front(), 19000u);
}

TEST_F(Recorder, WithoutPreRecordTheNextKeyFrameStartsIt) {
    FrameDesc* before = AddFrame(1000, false);
    ASSERT_TRUE(recorder_.Start("b.v264", 2, false));
    recorder_.OnPacketTaken(ring_, {}, 0);  // no pre-record: nothing
    // The following frame is a slice, so no key frame begins here and the recorder keeps waiting.
    EXPECT_EQ(Complete(before, kNalSlice, 1040), CSessionRecorder::Outcome::kContinue);
    EXPECT_FALSE(recorder_.Started());
    FrameDesc* last_p = AddFrame(1040, false);
    Complete(last_p, kNalSps, 1080);  // the next frame begins with an SPS
    EXPECT_TRUE(recorder_.Started());
    // Started, yet still empty: last_p belongs to the picture before the key frame and must not be
    // written. The first write comes when the key frame itself is completed.
    EXPECT_TRUE(g_file.timestamps.empty());
    FrameDesc* key = AddFrame(1080, true);
    // Type 8 is a PPS, the unit that follows the SPS at the same timestamp.
    Complete(key, 8, 1080);
    EXPECT_EQ(g_file.timestamps, (std::vector<uint32_t>{1080}));
    EXPECT_EQ(g_file.mode, 2u);
}

TEST_F(Recorder, RotationGoesIntoTheTopFlagBits) {
    ASSERT_TRUE(recorder_.Start("c.v264", 1, false));
    FrameDesc* p = AddFrame(0, false);
    Complete(p, kNalSps, 40);
    FrameDesc* key = AddFrame(40, true);
    recorder_.OnVideoFrame(*key, kNalSlice, 80, {}, 3);
    ASSERT_EQ(g_file.flags.size(), 1u);
    // Rotation 3 fills bits 30 and 31, and bit 0 marks the key frame, giving 0xC0000001.
    EXPECT_EQ(g_file.flags[0], 1u | (3u << 30));
}

TEST_F(Recorder, SizeLimitStopsAfterTheFrameThatPassesIt) {
    ASSERT_TRUE(recorder_.Start("d.v264", 1, false));
    FrameDesc* p = AddFrame(0, false);
    Complete(p, kNalSps, 40);
    // 100 KiB frames: the eleventh takes the file past 1 MiB.
    CSessionRecorder::Outcome outcome = CSessionRecorder::Outcome::kContinue;
    int frames = 0;
    // The bound of 20 frames ends the loop if the limit is not applied.
    for (uint32_t ts = 40; outcome == CSessionRecorder::Outcome::kContinue && frames < 20;
         ts += 40, ++frames) {
        FrameDesc* f = AddFrame(ts, frames == 0, 102400);
        // A size limit of 1 MiB; the 0 turns the duration limit off.
        outcome = Complete(f, kNalSlice, ts + 40, {1, 0});
    }
    EXPECT_EQ(outcome, CSessionRecorder::Outcome::kLimitReached);
    // The loop's increment also runs after the frame that reaches the limit, so frames includes
    // it.
    EXPECT_EQ(frames, 11);
    // Ten frames are 1024000 bytes, below the 1048576 of 1 MiB; the eleventh makes 1126400. It is
    // written before the check, so the file ends slightly over the limit.
    EXPECT_EQ(g_file.bytes, 11u * 102400);
    EXPECT_TRUE(g_file.closed);
    EXPECT_FALSE(recorder_.Recording());
}

TEST_F(Recorder, DurationLimitCountsFromTheFirstRecordedFrame) {
    ASSERT_TRUE(recorder_.Start("e.v264", 1, false));
    // The start at 5 s tells a duration counted from the first recorded frame from one counted
    // from timestamp 0, which would pass the limit at once.
    FrameDesc* p = AddFrame(5000, false);
    Complete(p, kNalSps, 5040);
    CSessionRecorder::Outcome outcome = CSessionRecorder::Outcome::kContinue;
    uint32_t ts = 5040;
    for (; outcome == CSessionRecorder::Outcome::kContinue && ts < 20000; ts += 40) {
        FrameDesc* f = AddFrame(ts, ts == 5040);
        // No size limit, and a duration limit of 2 s.
        outcome = Complete(f, kNalSlice, ts + 40, {0, 2});
    }
    EXPECT_EQ(outcome, CSessionRecorder::Outcome::kLimitReached);
    // (ts - 5040) / 1000 > 2 first holds at 3 s.
    EXPECT_EQ(g_file.timestamps.back(), 5040u + 3000u);
}

TEST_F(Recorder, AFailedWriteEndsTheRecordingAndIsReported) {
    // Set before Start, since the file is shared and creating it leaves this value alone.
    g_file.fail_after = 3;
    ASSERT_TRUE(recorder_.Start("f.v264", 1, false));
    FrameDesc* p = AddFrame(0, false);
    Complete(p, kNalSps, 40);
    CSessionRecorder::Outcome outcome = CSessionRecorder::Outcome::kContinue;
    int frames = 0;
    for (uint32_t ts = 40; outcome == CSessionRecorder::Outcome::kContinue && frames < 10;
         ts += 40, ++frames) {
        FrameDesc* f = AddFrame(ts, frames == 0);
        outcome = Complete(f, kNalSlice, ts + 40);
    }
    EXPECT_EQ(outcome, CSessionRecorder::Outcome::kWriteFailed);
    // Three writes succeed and the fourth fails, and the failing frame is counted too.
    EXPECT_EQ(frames, 4);
    // The failure stays readable after the recording has ended and the file is closed.
    EXPECT_TRUE(recorder_.WriteFailed());
    EXPECT_TRUE(g_file.closed);
    EXPECT_FALSE(recorder_.Recording());
}

TEST_F(Recorder, StopReportsAFileThatCouldNotBeCompleted) {
    ASSERT_TRUE(recorder_.Start("g.v264", 1, false));
    g_file.failed = true;  // e.g. the index could not be written at close
    // The close result is passed on, so a caller learns of a damaged file even if every write
    // succeeded.
    EXPECT_FALSE(recorder_.Stop());
    EXPECT_TRUE(recorder_.Stop());  // nothing records any more
}

TEST_F(Recorder, NoWriterOrNoModeBitNoRecording) {
    // A writer is set here, so only the mode can be the reason for the refusal. The second Start
    // has a valid mode and lacks the writer.
    EXPECT_FALSE(recorder_.Start("h.v264", 4, false));  // neither bit 0 nor bit 1
    recorder_.SetWriter(nullptr);
    EXPECT_FALSE(recorder_.Start("h.v264", 1, false));
    EXPECT_FALSE(recorder_.Recording());
}

}  // namespace
}  // namespace zandor
