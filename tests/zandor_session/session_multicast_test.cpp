// A multicast media session in a namespace LAN: the device in "dev1" sends
// RTP to a group, the client in "client" joins it; another host's datagrams
// to the same group and port are ignored.
#include "platform/base/net.h"
#include "tests/support/network_lab.h"
#include "tests/zandor_session/session_fixture.h"
#include "tools/devsim/media_packets.h"
#include "tools/netlab/lab.h"
#include "tools/netlab/netns.h"
#include "zandor/ctp/ctp_library.h"

namespace session_test {
namespace {

namespace net = platform::net;

constexpr uint16_t kGroupPort = 17001;
constexpr uint32_t kGroup = 0xEF4D0001;  // 239.77.0.1

class SessionMulticast : public SessionFixture {
protected:
    void SetUp() override {
        REQUIRE_NETWORK_LAB();
        SessionFixture::SetUp();
        std::string why;
        lab_ = netlab::Lab::up(netlab::LabOptions::lan(2), &why);
        ASSERT_TRUE(lab_) << why;
    }
    void TearDown() override {
        SessionFixture::TearDown();
        if (lab_) lab_->down();
    }
    std::unique_ptr<netlab::Lab> lab_;
};

TEST_F(SessionMulticast, GroupStreamFromTheDeviceOnly) {
    const std::string device_ip = lab_->value("DEV1_IP");
    bool started = false;
    std::string error;
    ASSERT_TRUE(netlab::run_in_netns(
        lab_->netns("dev1"),
        [&] {
            StartDevice([&](devsim::DeviceConfig& d) {
                d.bind_address = device_ip;
                d.ctp_port = 8001;
            });
            started = !HasFatalFailure();
        },
        &error))
        << error;
    ASSERT_TRUE(started);

    std::shared_ptr<zandor::CCtpConn> conn;
    std::unique_ptr<LoggingSession> session;
    int32_t start_result = -1;
    ASSERT_TRUE(netlab::run_in_netns(
        lab_->netns("client"),
        [&] {
            conn = zandor::CtpCreateConnection();
            ASSERT_EQ(CTPConnect(conn->handle(), device_ip.c_str(), 8001, "admin", "admin", 0), 0);
            session = std::make_unique<LoggingSession>(conn, 0);
            session->SetTransport(zandor::kTransportMulticast);
            start_result = session->Start();
        },
        &error))
        << error;
    ASSERT_EQ(start_result, 0);
    EXPECT_EQ(session->TransportInUse(), zandor::kTransportMulticast);
    EXPECT_EQ(media_->counters().multicast_requires.load(), 1);

    const std::vector<Bytes> expected = ExpectedFrames(ClipPath());
    ASSERT_TRUE(session->log.WaitVideo(30));

    // Another host of the LAN sends media to the group.
    ASSERT_TRUE(netlab::run_in_netns(
        lab_->netns("dev2"),
        [&] {
            net::Socket s = net::udp_socket();
            const Bytes unit = {0x67, 'B', 'O', 'G', 'U', 'S'};
            for (uint16_t seq = 0; seq < 20; ++seq) {
                const Bytes p = devsim::rtp_packet(seq, 0, true, 96, 9, unit);
                net::send_to(s, p.data(), p.size(), {kGroup, kGroupPort});
            }
        },
        &error))
        << error;
    ASSERT_TRUE(wait_until([&] { return session->IgnoredDatagrams() >= 20; }));
    ASSERT_TRUE(session->log.WaitVideo(session->log.VideoCount() + expected.size()));
    const std::vector<Frame> got = session->log.Video();
    // The group is named in the device's answer, and the device sends to it
    // from then on: what it sent before the client joined is not received.
    // From the first frame received on, every frame of the clip comes whole
    // and in order.
    size_t first = 0;
    while (first < expected.size() && got[0].data != expected[first])
        ++first;
    ASSERT_LT(first, expected.size()) << "the first frame received is no frame of the clip";
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].data, expected[(first + i) % expected.size()]) << "frame " << i;
    EXPECT_EQ(session->LostPackets(), 0u);

    session.reset();  // stops it
    EXPECT_EQ(media_->counters().stops.load(), 1);
}

}  // namespace
}  // namespace session_test
