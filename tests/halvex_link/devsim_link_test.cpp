// devsim's end of an open link, driven over a loopback TCP pair: the
// keep-alive echo, requests handed to the command handler and answered
// through the sink, the bye, and a link that must prove itself first.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "halvex/conn/tcp_transport.h"
#include "halvex/wire/control_header.h"
#include "halvex/wire/link_packets.h"
#include "halvex/wire/stream_framer.h"
#include "tests/support/loopback.h"
#include "tests/support/wait.h"
#include "tools/devsim/p2p_link.h"
#include "tools/devsim/p2p_punch.h"

namespace {

namespace net = platform::net;
namespace wire = halvex::wire;
using devsim::P2pLink;

// The client's end: sends packets and reads the device's.
class ClientEnd {
public:
    explicit ClientEnd(net::Socket s) : socket_(std::move(s)) {}
    // A failed ASSERT leaves only this function, so the test itself goes on after a send that
    // failed.
    void send(std::span<const uint8_t> bytes) {
        ASSERT_EQ(net::send_all(socket_, bytes.data(), bytes.size(), 2000),
                  static_cast<ssize_t>(bytes.size()));
    }
    void send_request(uint16_t command, uint32_t sequence, std::vector<uint8_t> payload = {}) {
        send(wire::encode_control_packet(
            wire::make_request_header(wire::PacketClass::kClient, command, sequence,
                                      static_cast<uint32_t>(payload.size()), 1),
            payload));
    }
    // Gives the header of the next control packet, or nothing when the time runs out or the link
    // ends; a caller cannot tell these two apart. Packets of other kinds are passed over. The
    // framer is asked before the socket, because one read may bring several packets and a later
    // one may already be waiting.
    std::optional<wire::ControlHeader> next(uint32_t timeout_ms = 3000) {
        std::optional<wire::ControlHeader> header;
        test_support::wait_until(
            [&] {
                for (;;) {
                    wire::FramedPacket p;
                    if (framer_.next(p) == wire::StreamFramer::Status::kPacket) {
                        if (p.kind != wire::PacketKind::kControl) continue;
                        header = p.control;
                        return true;
                    }
                    // Nothing to read yet: false lets wait_until try again until the time-out, so
                    // the loop never blocks in the read.
                    if (net::poll_readable(socket_.fd(), 0) != 1) return false;
                    const auto room = framer_.free_space();
                    const ssize_t n = net::recv_some(socket_, room.data(), room.size());
                    if (n <= 0) return true;  // closed: no more packets
                    framer_.commit(static_cast<size_t>(n));
                }
            },
            timeout_ms);
        return header;
    }

private:
    net::Socket socket_;
    // Kept between calls to next(), since it may hold the start of a packet or whole packets not
    // yet handed out.
    wire::StreamFramer framer_;
};

// Answers each request with status 0 and its own payload, and counts the
// end of the link.
class EchoHandler final : public devsim::P2pCommandHandler {
public:
    // The counter belongs to the test and must outlive the link, so the tests declare it before
    // the link.
    explicit EchoHandler(std::atomic<int>* closed) : closed_(closed) {}
    // Sending the payload back lets a test check the length of the answer against what it sent.
    void on_command(const devsim::P2pRequest& r, devsim::P2pLinkSink& sink) override {
        sink.send_answer(r, 0, r.payload, true);
    }
    void on_link_closed() override { ++*closed_; }

private:
    std::atomic<int>* closed_;
};

devsim::P2pLinkInfo info() {
    devsim::P2pLinkInfo i;
    i.serial = "DEV1";
    i.kind = devsim::P2pLinkKind::kTcp;
    return i;
}

TEST(DevsimLink, EchoesKeepAlivesAnswersRequestsAndEndsOnBye) {
    auto [client_socket, device_socket] = test_support::loopback_tcp_pair();
    std::atomic<int> closed{0};
    P2pLink link(std::make_unique<halvex::conn::TcpTransport>(std::move(device_socket)), info(),
                 [&](const devsim::P2pLinkInfo&, devsim::P2pLinkSink&) {
                     return std::make_unique<EchoHandler>(&closed);
                 });
    link.start();
    ClientEnd client(std::move(client_socket));

    // The keep-alive has to come back as the same command, before any request has been made.
    const auto keep_alive = wire::encode_keep_alive();
    client.send(keep_alive);
    const auto echo = client.next();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->command, wire::command::kKeepAlive);

    // Three bytes go out, so the echo must carry length 3 along with the request's own command and
    // sequence.
    client.send_request(300, 7, {1, 2, 3});
    const auto answer = client.next();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_response());
    EXPECT_TRUE(answer->is_last_chunk());
    EXPECT_EQ(answer->command, 300);
    EXPECT_EQ(answer->sequence, 7u);
    EXPECT_EQ(answer->channel(), 1);
    EXPECT_EQ(answer->length, 3u);

    // The event has one byte of data but arrives with length 5: four more bytes are sent with it.
    EXPECT_TRUE(link.send_event(2, std::vector<uint8_t>{9}));
    const auto event = client.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->command, wire::command::kDeviceEvent);
    EXPECT_EQ(event->length, 5u);

    // After the bye the link has to finish by itself, before stop() is called. The handler must
    // have heard of the end exactly once, and a further event must be refused.
    client.send_request(wire::command::kBye, 8);
    EXPECT_TRUE(test_support::wait_until([&] { return link.finished(); }, 20000));
    EXPECT_EQ(closed.load(), 1);
    EXPECT_FALSE(link.is_open());
    EXPECT_FALSE(link.send_event(1, {}));
    link.stop();
}

TEST(DevsimLink, AnUnprovedLinkEndsWhenItsFirstPacketIsNoGoodPunch) {
    const wire::SessionId session{7};
    devsim::P2pConfig config;
    config.user = "admin";
    config.password = "pw";
    // An empty reply is given to a packet that is no punch request or names another session; a
    // proper request is judged by its user and password. The session and config are held by
    // reference, so they stand before the links that use this.
    auto prove = [&](std::span<const uint8_t> packet) {
        const auto request = devsim::parse_punch_request(packet);
        if (!request || request->body.session != session) return devsim::PunchReply{};
        return devsim::reply_to_punch(devsim::verify_punch(*request, "DEV1", "admin", "pw"),
                                      session, config);
    };
    // The first packet sent, whether the link may then be used, and how many punch answers come
    // back.
    struct Case {
        std::vector<uint8_t> first;
        bool linked;
        int answers;
    };
    const auto good = wire::encode_punch_packet(session, "DEV1", "admin", "pw");
    const auto bad = wire::encode_punch_packet(session, "DEV1", "admin", "guess");
    const auto keep_alive = wire::encode_keep_alive();
    // A wrong password is told so before the link ends, whereas a keep-alive, a valid packet but
    // no punch, gets no answer at all.
    std::vector<Case> cases = {
        {{good->begin(), good->end()}, true, 1},
        {{bad->begin(), bad->end()}, false, 1},
        {{keep_alive.begin(), keep_alive.end()}, false, 0},
    };
    for (const Case& c : cases) {
        auto [client_socket, device_socket] = test_support::loopback_tcp_pair();
        std::atomic<int> closed{0};
        std::atomic<int> made{0};
        P2pLink link(
            std::make_unique<halvex::conn::TcpTransport>(std::move(device_socket)), info(),
            [&](const devsim::P2pLinkInfo&, devsim::P2pLinkSink&) {
                // Counts the handlers made: there must be none until the link has proved itself.
                ++made;
                return std::make_unique<EchoHandler>(&closed);
            },
            prove);
        link.start();
        ClientEnd client(std::move(client_socket));
        client.send(c.first);
        if (c.answers > 0) {
            const auto answer = client.next();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->command, wire::command::kPunch);
            // Status 0 accepts the punch; the wrong password is refused with 10.
            EXPECT_EQ(answer->status, c.linked ? 0 : 10);
        }
        if (c.linked) {
            // An answered request shows that the link serves commands after the punch, beyond
            // having accepted it.
            client.send_request(300, 1);
            EXPECT_TRUE(client.next());
        } else {
            EXPECT_FALSE(client.next(500));
        }
        // Checked after the exchange above, so a handler made late for a refused link would be
        // counted too.
        EXPECT_EQ(made.load(), c.linked ? 1 : 0);
        link.stop();
    }
}

}  // namespace
