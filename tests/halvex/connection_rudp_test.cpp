// A connection over a reliable-UDP link on loopback: the same packets, the
// same channels, and a bye that arrives before the end of the stream.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "halvex/conn/connection_registry.h"
#include "halvex/conn/rudp_transport.h"
#include "halvex/kvp2p.h"
#include "halvex/rudp/rudp.h"
#include "halvex/wire/control_header.h"
#include "halvex/wire/media_header.h"
#include "halvex/wire/stream_framer.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "tests/support/wait.h"

namespace {

namespace net = platform::net;
namespace rudp = halvex::rudp;
using namespace halvex::wire;

// The device's end: an accepted transport connection.
class RudpDevice {
public:
    // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on to
    // its own next check.
    void send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(rudp::send(socket_.get(), 0, bytes.data(), bytes.size()), rudp::kOk);
    }
    void send_answer(uint32_t sequence, const std::string& payload) {
        ControlHeader h;
        h.flags = control_flag::kResponse | control_flag::kClientOrLast;
        h.command = 300;
        h.sequence = sequence;
        h.length = static_cast<uint32_t>(payload.size());
        send(encode_control_packet(h, std::vector<uint8_t>(payload.begin(), payload.end())));
    }
    // The next control packet; nothing at the end of the stream or on time-out.
    std::optional<ControlHeader> read_packet(uint32_t timeout_ms) {
        // One deadline covers the whole call, however many packets are skipped. With a limit of
        // 5000 and 1200 ms spent, the next wait gets 3800; the strict comparison below keeps the
        // unsigned subtraction from wrapping.
        const uint32_t start = platform::tick_ms();
        for (;;) {
            FramedPacket p;
            // Packets already buffered come out before the socket is touched: one read can bring
            // several, and waiting first could time out with an answer in hand.
            if (framer_.next(p) == StreamFramer::Status::kPacket) {
                if (p.kind == PacketKind::kControl) return p.control;
                continue;
            }
            const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
            if (spent > timeout_ms) return std::nullopt;
            if (rudp::wait(socket_.get(), rudp::kAnyStream, rudp::kReadable, timeout_ms - spent) !=
                1) {
                return std::nullopt;
            }
            // The bytes land straight in the framer's free space and count as received only once
            // commit() gets their number.
            const auto room = framer_.free_space();
            int stream = 0;
            const int n =
                rudp::receive(socket_.get(), &stream, room.data(), room.size(), rudp::kDontWait);
            // A wake-up without data is no failure: the loop waits again with what is left of the
            // time. Zero, the end of the stream, and other errors end the call.
            if (n == rudp::kErrWouldBlock) continue;
            if (n <= 0) return std::nullopt;
            framer_.commit(static_cast<size_t>(n));
        }
    }
    // Looks at the socket alone, not at bytes the framer already holds. A receive of 0 means the
    // peer ended the stream; if data is there instead, one byte of it is consumed and the result
    // is false.
    bool at_end_of_stream(uint32_t timeout_ms) {
        if (rudp::wait(socket_.get(), rudp::kAnyStream, rudp::kReadable, timeout_ms) != 1) {
            return false;
        }
        char b;
        int stream = 0;
        return rudp::receive(socket_.get(), &stream, &b, 1, rudp::kDontWait) == 0;
    }

    rudp::OwnedSocket socket_;
    StreamFramer framer_;
};

class RudpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        net::Socket udp = net::udp_socket();
        ASSERT_EQ(net::bind_to(udp, {net::kLoopback, 0}), 0);
        // Port 0 lets the system pick a free port, so the real address has to be read back, and
        // before the socket is moved into the listener.
        const auto where = net::local_endpoint(udp);
        ASSERT_TRUE(where);
        listener_.reset(rudp::create_wrapping(std::move(udp)));
        ASSERT_GT(listener_.get(), 0);
        ASSERT_EQ(rudp::listen(listener_.get()), rudp::kOk);
        rudp::OwnedSocket client(rudp::create());
        ASSERT_GT(client.get(), 0);
        // This returns before accept() is called on the same thread, so the handshake must not
        // depend on accept().
        ASSERT_EQ(rudp::connect(client.get(), *where), rudp::kOk);
        net::Endpoint peer;
        device_.socket_.reset(rudp::accept(listener_.get(), &peer));
        ASSERT_GT(device_.socket_.get(), 0);
        halvex::conn::ConnectionOptions options;
        // The connection is handed a pointer to a fixture member, so it has to be destroyed before
        // the fixture is; TearDown() sees to that.
        options.clock = &clock_;
        options.wait_step_ms = 10;
        conn_ = halvex::conn::open_connection(
            std::make_unique<halvex::conn::RudpTransport>(std::move(client)), LinkMode::kUdp,
            where->to_sockaddr(), options);
        ASSERT_NE(conn_, nullptr);
    }
    void TearDown() override {
        // A test that destroys the connection itself sets conn_ to null, or it would be destroyed
        // twice.
        if (conn_) KVP2pConnDestroy(conn_);
    }

    platform::ManualClock clock_{0};
    rudp::OwnedSocket listener_;
    RudpDevice device_;
    P2pConnection* conn_ = nullptr;
};

TEST_F(RudpConnectionTest, CommandsFramesAndTheByeTravelOverTheTransport) {
    char buffer[32] = {};
    unsigned int length = sizeof buffer;
    // The query blocks until its answer comes, so it runs on another thread while this one plays
    // the device. `buffer` and `length` must not be read before query.get() returns.
    auto query = std::async(std::launch::async, [&] {
        return KVP2pConnQuery(conn_, 0, 300, "q", 1, buffer, &length, 5000);
    });
    const auto request = device_.read_packet(5000);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->command, 300);
    device_.send_answer(request->sequence, "answer over udp");
    EXPECT_EQ(query.get(), 0);
    EXPECT_EQ(std::string(buffer, length), "answer over udp");

    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 0, 64 * 1024, 8192), 1);
    std::vector<uint8_t> frame;
    // Packets 1, 2 and 3 start, continue and end one frame of 3000 bytes, under the channel's
    // limit of 8192. Each is filled with its own number, so a lost or swapped piece shows.
    for (uint16_t seq = 1; seq <= 3; ++seq) {
        const std::vector<uint8_t> data(1000, static_cast<uint8_t>(seq));
        const auto pos = seq == 1 ? FramePosition::kStart
                                  : (seq == 3 ? FramePosition::kEnd : FramePosition::kMiddle);
        const auto h = encode_media_header(make_media_header(0, pos, 1, seq, 1000, 90));
        std::vector<uint8_t> packet(h.begin(), h.end());
        packet.insert(packet.end(), data.begin(), data.end());
        device_.send(packet);
        frame.insert(frame.end(), data.begin(), data.end());
    }
    P2pFrameInfo info{};
    ASSERT_EQ(KVP2pConnGetFrame(conn_, 0, &info, 5000), 1);
    EXPECT_EQ(std::vector<uint8_t>(info.data, info.data + info.length), frame);
    EXPECT_EQ(KVP2pConnReleaseFrame(conn_, 0, &info), 1);

    KVP2pConnInfo conn_info{};
    KVP2pConnGetInfo(conn_, &conn_info);
    EXPECT_EQ(conn_info.link_mode, KVP2P_LINK_UDP);

    // The client's end is destroyed before the device reads: the bye, then the end of the stream,
    // must still arrive.
    ASSERT_EQ(KVP2pConnDestroy(conn_), 0);
    conn_ = nullptr;
    const auto bye = device_.read_packet(5000);
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->command, command::kBye);
    EXPECT_TRUE(device_.at_end_of_stream(5000));
}

TEST_F(RudpConnectionTest, PeerCloseEndsTheLink) {
    device_.socket_.reset();
    KVP2pConnInfo info{};
    test_support::wait_until([&] {
        KVP2pConnGetInfo(conn_, &info);
        return info.error != KVP2P_LINK_UP;
    });
    // Closed by the peer, or failed: the transport may see the reset that the
    // closed side sends when it gets the acknowledgement of its close.
    EXPECT_NE(info.error, KVP2P_LINK_UP);
}

}  // namespace
