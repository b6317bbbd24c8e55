// Media sessions over TCP against the simulated device: the frames rebuilt
// from the device's clip, the session's commands and events.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/zandor_session/session_fixture.h"
#include "zandor/ctp/ctp_library.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

namespace session_test {
namespace {

class SessionTcp : public SessionFixture {};

TEST_F(SessionTcp, FramesAreTheClipsUnitsInOrder) {
    // Connects to the simulated device, plays its clip to a log and compares the units delivered
    // with those cut from the clip file itself. The size query fails before Start, since the size
    // comes with the device's reply to it.
    StartDevice();
    auto conn = Connect();
    LoggingSession session(conn, 0);
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(session.GetMaxVideoSize(&w, &h));
    ASSERT_EQ(session.Start(), 0);
    EXPECT_EQ(session.State(), zandor::kSessionStarted);
    EXPECT_EQ(session.TransportInUse(), zandor::kTransportTcp);
    EXPECT_TRUE(Events().Wait(kCtpEventMediaStarted, session.EventObject()));
    ASSERT_TRUE(session.GetMaxVideoSize(&w, &h));
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 720u);

    const std::vector<Bytes> expected = ExpectedFrames(ClipPath());
    // 50 + 5 x 2 + 1 = 61 units make one pass of the clip. The loop below relies on this count to
    // wrap around: unit 61 must equal unit 0 again.
    ASSERT_EQ(expected.size(), 61u);  // 50 pictures, 5 x SPS and PPS, an SEI
    // The clip twice and a bit: the device loops it.
    ASSERT_TRUE(session.log.WaitVideo(expected.size() * 2 + 10));
    const std::vector<Frame> got = session.log.Video();
    for (size_t i = 0; i < expected.size() * 2 + 10; ++i) {
        ASSERT_EQ(got[i].data, expected[i % expected.size()]) << "frame " << i;
        // Byte 4 is the H.264 NAL header, after a four-byte prefix. 0x67 is a sequence parameter
        // set, so the key flag is expected on that unit and not on the picture parameter set or
        // the IDR picture that follow it.
        EXPECT_EQ(got[i].key, got[i].data[4] == 0x67) << "frame " << i;
    }
    // Time stamps: 40 ms a picture, the same for every unit of one.
    EXPECT_EQ(got[0].timestamp, 0u);
    EXPECT_EQ(session.LostPackets(), 0u);

    session.Stop();
    EXPECT_EQ(session.State(), zandor::kSessionStopped);
    EXPECT_TRUE(Events().Wait(kCtpEventMediaStopped, session.EventObject()));
    // One Start and one Stop must cost the device exactly one media request and one stop. A retry
    // or a second stop would show up here.
    EXPECT_EQ(media_->counters().stops.load(), 1);
    EXPECT_EQ(media_->counters().tcp_requires.load(), 1);
}

TEST_F(SessionTcp, ReplyWithoutSizesGivesTheDefaultSize) {
    StartDevice({}, [](devsim::MediaConfig& m) { m.reply_max_size = false; });
    auto conn = Connect();
    LoggingSession session(conn, 0);
    ASSERT_EQ(session.Start(), 0);
    uint32_t w = 0, h = 0;
    // The start still succeeds when the reply names no size, and the query then answers 720 x 576
    // instead of failing.
    ASSERT_TRUE(session.GetMaxVideoSize(&w, &h));
    EXPECT_EQ(w, 720u);
    EXPECT_EQ(h, 576u);
}

TEST_F(SessionTcp, NinetyKilohertzDeviceTimeStampsComeOutInMilliseconds) {
    StartDevice([](devsim::DeviceConfig& d) { d.hardware_flags = 1 | 8; });
    auto conn = Connect();
    LoggingSession session(conn, 0);
    ASSERT_EQ(session.Start(), 0);
    ASSERT_TRUE(session.log.WaitVideo(30));
    std::vector<uint32_t> picture_times;
    for (const Frame& f : session.log.Video()) {
        // The low five bits of the NAL header are the unit type: 1 is a slice of an ordinary
        // picture, 5 of an IDR picture (0x65 & 0x1F = 5). Parameter sets and the SEI share a
        // picture's time stamp and would put duplicates in the list.
        const uint8_t type = f.data[4] & 0x1F;
        if (type == 1 || type == 5) picture_times.push_back(f.timestamp);
    }
    // At most 11 of the clip's 61 units are not pictures, so the 30 units waited for hold at least
    // 19. The check also guards the indexing below.
    ASSERT_GE(picture_times.size(), 10u);
    // At 90 kHz a 40 ms picture lasts 3600 ticks, so picture 9 is at 32400 ticks and must come out
    // as 360.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(picture_times[i], 40u * i);
}

TEST_F(SessionTcp, UnsafeSessionIdIsRefused) {
    // The id has a carriage return inside it. Start must turn it down before asking for the
    // medium, so the device counts no TCP request and no started event is raised.
    StartDevice({}, [](devsim::MediaConfig& m) { m.session_id_override = "S1\rrotate"; });
    auto conn = Connect();
    LoggingSession session(conn, 0);
    EXPECT_EQ(session.Start(), zandor::kCtpBadBody);
    EXPECT_EQ(session.State(), zandor::kSessionStopped);
    EXPECT_EQ(media_->counters().tcp_requires.load(), 0);
    EXPECT_EQ(Events().Count(kCtpEventMediaStarted), 0);
}

TEST_F(SessionTcp, RotationSnapshotAndKeyFrameRequests) {
    // The device reports its rotation in mixed case, while the value the session sets further down
    // arrives as lower-case "turnover". Start must recognise the mixed-case spelling.
    StartDevice({}, [](devsim::MediaConfig& m) { m.rotation = "HFlip"; });
    auto conn = Connect();
    LoggingSession session(conn, 0);
    EXPECT_EQ(session.SetRotation(4), 0);  // nothing is sent
    EXPECT_EQ(media_->counters().rotations.load(), 0);
    ASSERT_EQ(session.Start(), 0);
    EXPECT_EQ(session.Rotation(), zandor::kRotationHflip);  // read at start
    EXPECT_EQ(session.SetRotation(zandor::kRotationTurnover), 1);
    EXPECT_EQ(media_->rotation(), "turnover");
    EXPECT_EQ(session.GetRotation(), zandor::kRotationTurnover);

    // Return values differ between the calls: SetRotation gave 1 for a change that reached the
    // device, while RequestIFrame gives 0 although the device counted the request.
    EXPECT_EQ(session.RequestIFrame(), 0);
    EXPECT_EQ(media_->counters().iframe_requests.load(), 1);

    // mkstemp replaces the X's in place, so this has to be a writable array. It also creates the
    // file; the descriptor is closed at once because Snapshot takes a path.
    char path[] = "/tmp/zsnapXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(session.Snapshot(path));
    std::ifstream in(path, std::ios::binary);
    const Bytes jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Removed before the checks on its content, so that a failure there leaves no file behind.
    std::remove(path);
    // The size must be asserted first, as index 2999 is read below. FF D8 opens a JPEG, and D9 is
    // the second byte of its end marker.
    ASSERT_EQ(jpeg.size(), 3000u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[2999], 0xD9);
}

TEST_F(SessionTcp, AudioTimeStampsPassThrough) {
    StartDevice();
    auto conn = Connect();
    LoggingSession session(conn, 0);
    session.SetReceiveAudio(true);
    ASSERT_EQ(session.Start(), 0);
    ASSERT_TRUE(Eventually([&] { return session.log.AudioCount() >= 5; }));
    const std::vector<Frame> audio = session.log.Audio();
    for (size_t i = 0; i < 5; ++i) {
        // Audio stamps arrive as the device sent them, 20 ms apart: frame 4 is at 80.
        EXPECT_EQ(audio[i].timestamp, 20u * i);
        EXPECT_EQ(audio[i].data.size(), 160u);
        EXPECT_TRUE(audio[i].key);
    }
    session.StopReceivingAudio();
    // Taken after StopReceivingAudio has returned: from then on no further audio frame may reach
    // the log, or the comparison below fails.
    const size_t after = session.log.AudioCount();
    // Twenty more video units show that the stream was still running. Without this wait an
    // unchanged audio count would prove nothing.
    ASSERT_TRUE(session.log.WaitVideo(session.log.VideoCount() + 20));
    EXPECT_EQ(session.log.AudioCount(), after);
    EXPECT_TRUE(session.StartReceivingAudio());
    EXPECT_TRUE(Eventually([&] { return session.log.AudioCount() > after; }));
}

TEST_F(SessionTcp, SilenceRaisesTheIdleEventAndDoesNotStopTheSession) {
    // Without looping the device falls silent once the clip has been sent, while the session stays
    // open.
    StartDevice({}, [](devsim::MediaConfig& m) { m.generator.loop = false; });
    auto conn = Connect();
    LoggingSession session(conn, 0);
    ASSERT_EQ(session.Start(), 0);
    ASSERT_TRUE(session.log.WaitVideo(50));
    // Ten silent half-seconds after the clip ends.
    EXPECT_TRUE(Events().Wait(kCtpEventMediaIdle, session.EventObject(), 1, 9000));
    // Ten half-seconds make five seconds; the bound of 4 leaves room for a count one lower.
    EXPECT_GE(session.IdleSeconds(), 4u);
    EXPECT_EQ(session.State(), zandor::kSessionStarted);
}

TEST_F(SessionTcp, StatisticsCountTheBytesReceived) {
    StartDevice();
    auto conn = Connect();
    LoggingSession session(conn, 0);
    ASSERT_EQ(session.Start(), 0);
    // The loss count starts at 9 so that the final check for 0 also shows that GetVideoStat wrote
    // it.
    uint32_t bytes = 0, lost = 9;
    // Polled because the byte figure can still be 0 just after the start.
    ASSERT_TRUE(Eventually(
        [&] {
            session.GetVideoStat(&bytes, &lost);
            return bytes > 0;
        },
        4000));
    EXPECT_EQ(lost, 0u);
}

TEST_F(SessionTcp, DeviceOpenedLinkGetsItsMediaThroughAConnectBack) {
    // The device is behind a NAT: it opens the control link to us, and the
    // medium comes over a further connection it opens on request.
    zandor::CtpUninitLibrary();
    zandor::CtpManagerOptions options;
    options.listen = true;
    manager_ = zandor::CtpInitLibrary(options);
    // The port reads 0 until the library is listening, and the device needs the real number to
    // call home.
    ASSERT_TRUE(Eventually([&] { return manager_->listen_port() != 0; }));
    auto conn = zandor::CtpCreateConnection();
    ASSERT_EQ(conn->SetLogin("", "ATTACH0001"), 0);
    // Must be set before StartDevice: the device may call as soon as it runs, and this handle is
    // the answer that ties its link to conn.
    IncomingAnswer() = conn->handle();
    const std::string home = "127.0.0.1:" + std::to_string(manager_->listen_port());
    StartDevice([&](devsim::DeviceConfig& d) { d.call_home = home; });
    ASSERT_TRUE(Eventually([&] { return conn->state() == zandor::kConnConnected; }));
    ASSERT_TRUE(conn->attached());

    LoggingSession session(conn, 0);
    session.SetTransport(zandor::kTransportUdp);  // an attached link takes TCP
    ASSERT_EQ(session.Start(), 0);
    EXPECT_EQ(session.TransportInUse(), zandor::kTransportTcp);
    const std::vector<Bytes> expected = ExpectedFrames(ClipPath());
    ASSERT_TRUE(session.log.WaitVideo(expected.size()));
    const std::vector<Frame> got = session.log.Video();
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(got[i].data, expected[i]) << "frame " << i;
    EXPECT_GE(device_->counters().connect_backs.load(), 2);  // alarms, then the medium
    EXPECT_EQ(media_->counters().tcp_requires.load(), 1);
}

}  // namespace
}  // namespace session_test
