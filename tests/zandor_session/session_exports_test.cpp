// The exported ZKS_ functions on a session over TCP.
#include <cstring>

#include "tests/support/files.h"
#include "tests/zandor_session/session_fixture.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"
#include "zandor/session/zandor_session.h"

namespace session_test {
namespace {

// The frame callback writes these while the test polls them through Eventually, so every member is
// atomic.
struct Calls {
    std::atomic<int> video{0};
    std::atomic<int> keys{0};
    std::atomic<ZksSession*> session{nullptr};
};

void OnFrame(ZksSession* session, uint32_t kind, const uint8_t*, uint32_t, uint32_t, int key,
             void* user) {
    auto* c = static_cast<Calls*>(user);
    c->session = session;
    // Kind 1 is video. Other kinds still set session but are not counted. key is summed rather
    // than tested, so with 0 or 1 per frame the total is the number of key frames.
    if (kind == 1) {
        ++c->video;
        c->keys += key;
    }
}

class SessionExports : public SessionFixture {};

TEST_F(SessionExports, CreateStartRecordAndDestroy) {
    StartDevice();
    auto conn = Connect();
    // The address of the local shared_ptr stands for a foreign pointer; the real argument is
    // conn->handle(), as used below.
    EXPECT_EQ(ZKS_SessionCreate(reinterpret_cast<CtpConnection*>(&conn), 0, &OnFrame, nullptr),
              nullptr);  // not one of the library's connections

    Calls calls;
    ZksSession* s = ZKS_SessionCreate(conn->handle(), 0, &OnFrame, &calls);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ZKS_SessionGetConn(s), conn->handle());
    EXPECT_EQ(ZKS_SessionGetUserData(s), &calls);
    EXPECT_EQ(ZKS_SessionGetState(s), 0);
    uint32_t w = 0, h = 0;
    // No video has arrived yet, so no size is known and the call returns 0. The same call returns
    // 1 once frames have come in.
    EXPECT_EQ(ZKS_SessionGetMaxVideoSize(s, &w, &h), 0);
    EXPECT_EQ(ZKS_SessionSelectVideoStream(s, 9), 5);
    EXPECT_EQ(ZKS_SessionSelectVideoStream(s, -1), 3);

    ASSERT_EQ(ZKS_SessionStart(s), 0);
    EXPECT_EQ(ZKS_SessionGetState(s), 2);
    EXPECT_TRUE(Events().Wait(kCtpEventMediaStarted, s));
    ASSERT_TRUE(Eventually([&] { return calls.video.load() >= 20; }));
    EXPECT_EQ(calls.session.load(), s);
    EXPECT_GE(calls.keys.load(), 1);
    EXPECT_EQ(ZKS_SessionGetMaxVideoSize(s, &w, &h), 1);

    const test_support::TempDir dir;
    const std::string file = dir / "Chn0-rec.v264";
    // No writer yet: no recording.
    EXPECT_EQ(ZKS_SessionGetWriter(s), nullptr);
    EXPECT_EQ(ZKS_SessionStartRecord(s, file.c_str(), 0, 1), 0);
    EXPECT_EQ(ZKS_SessionSetWriter(s, ZKF_GetDefaultWriter()), 1);
    EXPECT_EQ(ZKS_SessionGetWriter(s), ZKF_GetDefaultWriter());
    // The two numbers ask for no pre-record and for mode 1, so the recording has to wait for a key
    // frame.
    ASSERT_EQ(ZKS_SessionStartRecord(s, file.c_str(), 0, 1), 1);
    EXPECT_EQ(ZKS_SessionStartRecord(s, file.c_str(), 0, 1), 1);  // the same file
    EXPECT_EQ(ZKS_SessionGetPlayState(s), 8);
    // Without pre-record the session asks the device for a key frame. The count stays at 1 after
    // two successful starts, so repeating the current file name must not send a second request.
    EXPECT_EQ(media_->counters().iframe_requests.load(), 1);

    char small[8];
    // Filling the buffer with x leaves no terminator in it, so the string built below is only
    // bounded if the call writes one itself: 7 characters of the name plus the zero fill the 8
    // bytes.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(ZKS_SessionGetRecordingFileName(s, small, sizeof small), 0);
    EXPECT_EQ(std::string(small), file.substr(0, 7));
    char name[256];
    EXPECT_EQ(ZKS_SessionGetRecordingFileName(s, name, sizeof name), 1);
    EXPECT_EQ(std::string(name), file);

    uint32_t bytes = 0, duration = 0;
    ASSERT_TRUE(Eventually([&] {
        ZKS_SessionGetRecordingFileLength(s, &bytes, &duration);
        // Both conditions are needed: bytes alone could be satisfied by the first frame, while 400
        // ms of duration takes ten frames of the 25 fps clip.
        return bytes > 0 && duration >= 400;
    }));
    EXPECT_EQ(ZKS_SessionStopRecord(s), 1);
    EXPECT_EQ(ZKS_SessionGetPlayState(s), 0);
    // The limits belong to the library, not to one session, so they outlast this test. 500 and
    // 7200 are the values the recording tests restore in their TearDown.
    EXPECT_EQ(ZKS_SessionSetFileLimit(500, 7200), 500u);

    ZKS_SessionStop(s);
    EXPECT_EQ(ZKS_SessionGetState(s), 0);
    // Wait for the stop event before destroying, so that it is known to come from ZKS_SessionStop.
    EXPECT_TRUE(Events().Wait(kCtpEventMediaStopped, s));
    ZKS_SessionDestroy(s);
    // A destroyed session is refused.
    EXPECT_EQ(ZKS_SessionGetState(s), 0);
    // The stale pointer is passed on purpose. Each call must answer with its refusal value: 0 for
    // the state, an error code for the start, null for the user data.
    EXPECT_EQ(ZKS_SessionStart(s), zandor::kCtpInvalidParameter);
    EXPECT_EQ(ZKS_SessionGetUserData(s), nullptr);
    // Destroying twice must do nothing the second time.
    ZKS_SessionDestroy(s);
}

TEST_F(SessionExports, DestroyStopsARunningSession) {
    StartDevice();
    auto conn = Connect();
    Calls calls;
    ZksSession* s = ZKS_SessionCreate(conn->handle(), 0, &OnFrame, &calls);
    ASSERT_EQ(ZKS_SessionStart(s), 0);
    ASSERT_TRUE(Eventually([&] { return calls.video.load() >= 5; }));
    // There is no ZKS_SessionStop before this, so the event and the device's count below can only
    // result from the destroy.
    ZKS_SessionDestroy(s);
    // s is only compared as an address here; the log does not read through it.
    EXPECT_TRUE(Events().Wait(kCtpEventMediaStopped, s));
    // The device counts the stop on its own side of the connection, so the count is polled instead
    // of read once.
    EXPECT_TRUE(Eventually([&] { return media_->counters().stops.load() == 1; }));
}

}  // namespace
}  // namespace session_test
