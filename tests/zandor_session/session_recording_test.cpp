// Recordings of a live session, checked by ffprobe: pre-record starts the
// file at the key frame the session still holds, a duration limit ends it,
// and the video in the file is a stream ffprobe reads frame for frame.
#include <cstdio>
#include <fstream>

#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/zandor_session/session_fixture.h"
#include "zandor/recfile/zandor_files.h"

namespace session_test {
namespace {

struct Recording {
    std::vector<Frame> video;
    size_t audio = 0;
    uint32_t start_time = 0;
};

Recording ReadRecording(const std::string& path) {
    Recording out;
    const FileReaderOps* r = ZKF_GetDefaultReader();
    void* h = nullptr;
    if (r->open(path.c_str(), &h) != 0) return out;
    FileInfo info{};
    r->get_info(&info, h);
    out.start_time = info.start_time;
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
        uint32_t kind, ts, flags, length = static_cast<uint32_t>(buffer.size());
        if (r->read_frame(&kind, &ts, buffer.data(), &length, &flags, h) != 0) break;
        if (kind == 1)
            out.video.push_back(
                {kind, Bytes(buffer.begin(), buffer.begin() + length), ts, (flags & 1) != 0});
        else
            ++out.audio;
    }
    r->close(h);
    return out;
}

// Pictures in the video (slices whose first_mb_in_slice is 0), of frames
// before `before_ms`.
int Pictures(const std::vector<Frame>& video, uint32_t before_ms = 0xFFFFFFFF) {
    int n = 0;
    for (const Frame& f : video) {
        if (f.timestamp >= before_ms) continue;
        for (size_t i = 0; i + 5 < f.data.size(); ++i) {
            if (f.data[i] == 0 && f.data[i + 1] == 0 && f.data[i + 2] == 0 && f.data[i + 3] == 1) {
                const uint8_t type = f.data[i + 4] & 0x1F;
                if ((type == 1 || type == 5) && (f.data[i + 5] & 0x80)) ++n;
            }
        }
    }
    return n;
}

int FfprobeFrames(const test_support::TempDir& dir, const std::vector<Frame>& video) {
    const std::string path = dir / "video.h264";
    {
        std::ofstream out(path, std::ios::binary);
        for (const Frame& f : video)
            out.write(reinterpret_cast<const char*>(f.data.data()),
                      static_cast<std::streamsize>(f.data.size()));
    }
    const int frames = test_support::probe_video(path).frames;
    std::remove(path.c_str());
    return frames;
}

class SessionRecording : public SessionFixture {
protected:
    void TearDown() override {
        SessionFixture::TearDown();
        zandor::SetSessionRecordLimits(500, 7200);
    }
    test_support::TempDir dir_;
};

TEST_F(SessionRecording, PreRecordBeginsAtTheRetainedKeyFrame) {
    // 25 frames a second in real time, so the session holds seconds of
    // video before the recording starts.
    StartDevice({}, [](devsim::MediaConfig& m) { m.send_interval_ms = 20; });
    auto conn = Connect();
    LoggingSession session(conn, 0);
    session.SetReceiveAudio(true);
    session.SetWriter(ZKF_GetDefaultWriter());
    ASSERT_EQ(session.Start(), 0);
    ASSERT_TRUE(session.log.WaitVideo(45));  // past the key frame of picture 10
    const uint32_t asked_at = session.log.Video().back().timestamp;
    const std::string file = dir_ / "pre.v264";
    ASSERT_EQ(session.StartRecord(file.c_str(), true, 1), 1);
    EXPECT_EQ(media_->counters().iframe_requests.load(), 0);  // pre-record needs none
    ASSERT_TRUE(session.log.WaitVideo(session.log.VideoCount() + 80));
    ASSERT_TRUE(session.StopRecord());

    const Recording rec = ReadRecording(file);
    ASSERT_GT(rec.video.size(), 10u);
    EXPECT_EQ(rec.video[0].data[4] & 0x1F, 7);
    EXPECT_TRUE(rec.video[0].key);
    EXPECT_EQ(rec.video[0].timestamp, 0u);  // the file's times start at its first frame
    uint32_t bytes = 0, duration = 0;
    session.GetRecordingFileLength(&bytes, &duration);
    EXPECT_GT(bytes, 0u);
    EXPECT_GT(rec.audio, 0u);
    // The session still held its first key frame (time 0): the recording
    // begins there, seconds before it was asked for, and holds every picture
    // the session received up to its end.
    EXPECT_GE(asked_at, 1000u);
    EXPECT_EQ(rec.video.back().timestamp, duration);
    EXPECT_EQ(Pictures(rec.video, duration), Pictures(session.log.Video(), duration));
    const int pictures = Pictures(rec.video);
    EXPECT_GT(pictures, 40);
    EXPECT_EQ(FfprobeFrames(dir_, rec.video), pictures);
}

TEST_F(SessionRecording, DurationLimitEndsTheRecording) {
    zandor::SetSessionRecordLimits(0, 1);
    StartDevice();
    auto conn = Connect();
    LoggingSession session(conn, 0);
    session.SetWriter(ZKF_GetDefaultWriter());
    ASSERT_EQ(session.Start(), 0);
    ASSERT_TRUE(session.log.WaitVideo(5));
    const std::string file = dir_ / "limit.v264";
    ASSERT_EQ(session.StartRecord(file.c_str(), false, 1), 1);
    EXPECT_EQ(media_->counters().iframe_requests.load(), 1);
    EXPECT_TRUE(Events().Wait(kCtpEventRecordLimit, session.EventObject(), 1, 10000));
    EXPECT_EQ(session.GetPlayState(), 0u);
    EXPECT_FALSE(session.RecordWriteFailed());

    const Recording rec = ReadRecording(file);
    ASSERT_FALSE(rec.video.empty());
    EXPECT_EQ(rec.video[0].data[4] & 0x1F, 7);
    // (time - start) / 1000 > 1 first holds at 2 s: that frame is the last.
    // The frame that passes the limit is the last: at 2 s (a key frame's
    // parameter set, as the device sends a key frame every 400 ms).
    EXPECT_EQ(rec.video.back().timestamp, 2000u);
    const int pictures = Pictures(rec.video);
    EXPECT_EQ(pictures, 50);
    EXPECT_EQ(FfprobeFrames(dir_, rec.video), pictures);
}

}  // namespace
}  // namespace session_test
