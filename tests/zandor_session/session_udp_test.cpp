// Media sessions over UDP (RTP) against the simulated device: frames,
// datagrams from other addresses, keep-alives, the resent request, and loss
// and reordering through the impairment relay.
#include "platform/base/net.h"
#include "tests/zandor_session/session_fixture.h"
#include "tools/devsim/media_packets.h"
#include "tools/netlab/relay.h"

namespace session_test {
namespace {

namespace net = platform::net;

class SessionUdp : public SessionFixture {};

TEST_F(SessionUdp, FramesAreTheClipsUnitsInOrder) {
    StartDevice();
    auto conn = Connect();
    LoggingSession session(conn, 0);
    session.SetTransport(zandor::kTransportUdp);
    ASSERT_EQ(session.Start(), 0);
    EXPECT_EQ(session.TransportInUse(), zandor::kTransportUdp);
    const std::vector<Bytes> expected = ExpectedFrames(ClipPath());
    ASSERT_TRUE(session.log.WaitVideo(expected.size() + 10));
    const std::vector<Frame> got = session.log.Video();
    for (size_t i = 0; i < expected.size() + 10; ++i)
        ASSERT_EQ(got[i].data, expected[i % expected.size()]) << "frame " << i;
    EXPECT_EQ(session.LostPackets(), 0u);
    // The request came from the receiver's socket.
    const auto clients = media_->udp_clients();
    ASSERT_FALSE(clients.empty());
    for (const net::Endpoint& c : clients)
        EXPECT_EQ(c.port, session.VideoReceiverPort());
}

TEST_F(SessionUdp, DatagramsFromAnotherAddressAreIgnored) {
    // The device waits a while before its first datagram; meanwhile, and
    // later, someone else sends well-formed media to the session's port.
    StartDevice({}, [](devsim::MediaConfig& m) { m.udp_start_delay_ms = 1500; });
    auto conn = Connect();
    LoggingSession session(conn, 0);
    session.SetTransport(zandor::kTransportUdp);
    ASSERT_EQ(session.Start(), 0);
    const uint16_t port = session.VideoReceiverPort();
    ASSERT_NE(port, 0);

    net::Socket intruder = net::udp_socket();
    ASSERT_EQ(net::bind_to(intruder, {0x7F000002, 0}), 0);  // 127.0.0.2
    const Bytes bogus_sps = {0x67, 'B', 'O', 'G', 'U', 'S'};
    const Bytes bogus_idr = {0x65, 0x88, 'B', 'O', 'G', 'U', 'S'};
    auto inject = [&](uint16_t first_seq) {
        uint16_t seq = first_seq;
        for (int i = 0; i < 20; ++i) {
            const Bytes& unit = i % 2 ? bogus_idr : bogus_sps;
            const Bytes p = devsim::rtp_packet(seq++, 0, false, 96, 1, unit);
            net::send_to(intruder, p.data(), p.size(), {net::kLoopback, port});
        }
    };
    inject(40000);
    ASSERT_TRUE(wait_until([&] { return session.IgnoredDatagrams() >= 20; }));
    EXPECT_EQ(session.log.VideoCount(), 0u);
    ASSERT_TRUE(session.log.WaitVideo(30));
    inject(2);  // numbers the device's stream uses too
    ASSERT_TRUE(wait_until([&] { return session.IgnoredDatagrams() >= 40; }));
    ASSERT_TRUE(session.log.WaitVideo(session.log.VideoCount() + 60));
    const std::vector<Bytes> expected = ExpectedFrames(ClipPath());
    for (int index : MatchFrames(session.log.Video(), expected))
        EXPECT_GE(index, 0);
    EXPECT_EQ(session.LostPackets(), 0u);
    // While the device was silent the request was sent again.
    EXPECT_GE(media_->counters().udp_requires.load(), 2);
}

TEST_F(SessionUdp, KeepAlivesGoToTheDevice) {
    StartDevice();
    auto conn = Connect();
    LoggingSession session(conn, 0);
    session.SetTransport(zandor::kTransportUdp);
    session.SetDatagramKeepAliveMs(100);
    ASSERT_EQ(session.Start(), 0);
    // The sender counts a keep-alive once its send returned, which may be
    // after the device counted it: both are waited for.
    ASSERT_TRUE(wait_until([&] {
        return media_->counters().keepalives.load() >= 2 && session.KeepAlivesSent() >= 2;
    }));
    for (const net::Endpoint& from : media_->keepalive_senders()) {
        EXPECT_EQ(from.ip, net::kLoopback);
        EXPECT_EQ(from.port, session.VideoReceiverPort());
    }
}

// The device's UDP port is reached through the relay, which takes the CTP
// port's number on the UDP side, as the session sends to the control
// connection's address and port.
class SessionUdpRelay : public SessionFixture {
protected:
    void StartWithRelay(const netlab::Impairment& down) {
        std::string error;
        // The CTP port's number may be taken on the UDP side: try another.
        for (int attempt = 0; attempt < 5 && !relay_; ++attempt) {
            if (device_) {
                files_->stop();
                device_->stop();
                media_->stop();
            }
            StartDevice({}, [](devsim::MediaConfig& m) { m.udp_port = 0; });
            netlab::RelayConfig config;
            config.protocol = netlab::RelayProtocol::kUdp;
            config.listen = {net::kLoopback, device_->port()};
            config.target = {net::kLoopback, media_->udp_port()};
            config.down = down;
            config.seed = 7;
            relay_ = netlab::Relay::start(config, &error);
        }
        ASSERT_TRUE(relay_) << error;
    }
    void TearDown() override {
        if (relay_) relay_->stop();
        SessionFixture::TearDown();
    }
    std::unique_ptr<netlab::Relay> relay_;
};

TEST_F(SessionUdpRelay, ReorderedDatagramsAreRebuiltInOrder) {
    netlab::Impairment down;
    down.reorder = 0.2;
    down.reorder_hold_ms = 50;
    StartWithRelay(down);
    auto conn = Connect();
    LoggingSession session(conn, 0);
    session.SetTransport(zandor::kTransportUdp);
    ASSERT_EQ(session.Start(), 0);
    const std::vector<Bytes> expected = ExpectedFrames(ClipPath());
    ASSERT_TRUE(session.log.WaitVideo(expected.size() * 2, 20000));
    const std::vector<Frame> got = session.log.Video();
    for (size_t i = 0; i < expected.size() * 2; ++i)
        ASSERT_EQ(got[i].data, expected[i % expected.size()]) << "frame " << i;
    EXPECT_GT(relay_->counters().down.reordered, 10u);
    EXPECT_EQ(session.LostPackets(), 0u);
}

TEST_F(SessionUdpRelay, LossDropsFramesUntilTheNextKeyFrame) {
    netlab::Impairment down;
    down.loss = 0.03;
    down.reorder = 0.1;
    down.reorder_hold_ms = 50;
    StartWithRelay(down);
    auto conn = Connect();
    LoggingSession session(conn, 0);
    session.SetTransport(zandor::kTransportUdp);
    ASSERT_EQ(session.Start(), 0);
    const std::vector<Bytes> expected = ExpectedFrames(ClipPath());
    ASSERT_TRUE(session.log.WaitVideo(expected.size() * 2, 20000));
    ASSERT_TRUE(wait_until([&] { return session.LostPackets() > 0; }, 10000));
    ASSERT_TRUE(session.log.WaitVideo(session.log.VideoCount() + 50, 20000));
    const std::vector<Frame> got = session.log.Video();
    const std::vector<int> index = MatchFrames(got, expected);
    int gaps = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // Never a damaged frame: each one is one of the clip's.
        ASSERT_GE(index[i], 0) << "frame " << i;
        // Pictures are 40 ms apart: a longer step means frames were lost,
        // and delivery started again at a sequence parameter set.
        if (i > 0 && got[i].timestamp - got[i - 1].timestamp > 40) {
            ++gaps;
            EXPECT_EQ(got[i].data[4] & 0x1F, 7) << "frame " << i;
        }
    }
    EXPECT_GT(gaps, 0);
    uint32_t bytes = 0, lost = 0;
    session.GetVideoStat(&bytes, &lost);
    EXPECT_GT(bytes, 0u);
    EXPECT_GT(relay_->counters().down.dropped, 0u);
}

}  // namespace
}  // namespace session_test
