// The punch packet carries a digest of the device's password: unasked it
// goes only to the device's candidates, and to a peer that reached us from
// elsewhere only once it proved the session (its own punch datagram) or on
// a link it opened to us; nothing but an answer with the attempt's own
// session accepts or refuses the link. Here the test itself plays the device
// (through the real rendezvous server) and a stranger beside it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "halvex/link/incoming_links.h"
#include "halvex/wire/control_header.h"
#include "halvex/wire/link_packets.h"
#include "link_fixture.h"
#include "tests/support/wait.h"
#include "tools/devsim/p2p_punch.h"
#include "tools/devsim/p2p_tcp_open.h"

namespace {

using namespace halvex_link_test;
namespace net = platform::net;
namespace wire = halvex::wire;

constexpr const char* kFakeSerial = "FAKEDEV00001";

net::Socket udp_on_loopback() {
    net::Socket s = net::udp_socket();
    net::bind_to(s, {net::kLoopback, 0});
    return s;
}

uint16_t port_of(const net::Socket& s) {
    return net::local_endpoint(s)->port;
}

// A device played by the test: registered with the server, it reads the
// offer and accepts with the candidates the test chooses.
class FakeDevice {
public:
    bool register_with(net::Endpoint server) {
        line_ = net::tcp_socket();
        if (net::connect_with_timeout(line_, server, 2000) < 0) return false;
        const auto hello = rendezvous::encode_register(kFakeSerial);
        if (net::send_all(line_, hello.data(), hello.size(), 2000) < 0) return false;
        return read_packet(3000).has_value();
    }
    std::optional<rendezvous::SessionTerms> next_offer() {
        const auto p = read_packet(5000);
        if (!p || p->first.command != rendezvous::device_command::kOffer) return std::nullopt;
        return rendezvous::decode_terms(p->second);
    }
    void accept(const rendezvous::SessionTerms& offer, bool tcp,
                std::vector<wire::LinkCandidate> candidates) {
        rendezvous::SessionTerms a;
        a.session = offer.session;
        a.word.mode = tcp ? 3 : 2;
        a.word.simultaneous_open = tcp;
        a.word.nat_type = wire::nat_type::kOpen;
        a.word.first_group_count = static_cast<uint8_t>(candidates.size());
        a.candidates = std::move(candidates);
        const auto bytes = rendezvous::encode_accept(a);
        net::send_all(line_, bytes.data(), bytes.size(), 2000);
    }

private:
    std::optional<std::pair<wire::ControlHeader, std::vector<uint8_t>>> read_packet(
        uint32_t timeout_ms) {
        uint8_t head[wire::kControlHeaderSize];
        if (net::recv_exact(line_, head, sizeof head, timeout_ms) != sizeof head) return {};
        const auto h = wire::decode_control_header({head, sizeof head});
        if (!h) return {};
        std::vector<uint8_t> payload(h->length);
        if (!payload.empty() && net::recv_exact(line_, payload.data(), payload.size(),
                                                timeout_ms) != static_cast<ssize_t>(h->length)) {
            return {};
        }
        return std::make_pair(*h, std::move(payload));
    }

    net::Socket line_;
};

// The client's punch packet as a device checks it.
bool is_client_punch(std::span<const uint8_t> bytes, const wire::SessionId& session) {
    const auto request = devsim::parse_punch_request(bytes);
    return request && request->from_client && request->body.session == session &&
           devsim::verify_punch(*request, kFakeSerial, kUser, kPassword) ==
               devsim::PunchVerdict::kAccept;
}

// Every datagram that reaches `s` within `ms`; with `first_within_ms`, the
// time runs from the first datagram, which may take that long.
std::vector<std::vector<uint8_t>> drain(const net::Socket& s, uint32_t ms,
                                        uint32_t first_within_ms = 0) {
    std::vector<std::vector<uint8_t>> out;
    if (first_within_ms > 0 && net::poll_readable(s.fd(), first_within_ms) != 1) return out;
    // Never done early: the whole window is collected.
    test_support::wait_until(
        [&] {
            while (net::poll_readable(s.fd(), 0) == 1) {
                uint8_t buf[1500];
                net::Endpoint from;
                const ssize_t n = net::recv_from(s, buf, sizeof buf, &from);
                if (n <= 0) break;
                out.emplace_back(buf, buf + n);
            }
            return false;
        },
        ms);
    return out;
}

class SafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(peers_.start(0, {}, false, &error)) << error;
        ASSERT_TRUE(device_.register_with(peers_.server().endpoint()));
    }

    std::future<int> connect_async(int link_type, ScopedConnection* out) {
        return std::async(std::launch::async, [out, link_type] {
            return KVP2pConnCreate(nullptr, kFakeSerial, kUser, kPassword, &out->conn, link_type);
        });
    }

    LoopbackPeers peers_;
    FakeDevice device_;
};

TEST_F(SafetyTest, UdpPunchGoesToCandidatesAndToADeviceThatProvedItselfFromAnyPort) {
    auto settings = peers_.client_settings();
    settings.timings.punch_rounds = 8;
    settings.timings.punch_wait_ms = 300;
    ClientSide client(settings);
    ScopedConnection conn;
    auto result = connect_async(KVP2P_LINK_TYPE_UDP, &conn);

    const auto offer = device_.next_offer();
    ASSERT_TRUE(offer);
    ASSERT_FALSE(offer->candidates.empty());
    const net::Endpoint client_at{offer->candidates[0].ip, offer->candidates[0].port};
    net::Socket candidate = udp_on_loopback();
    net::Socket stranger = udp_on_loopback();
    // The device's NAT sends from a port the device could not advertise.
    net::Socket unadvertised = udp_on_loopback();
    device_.accept(*offer, false, {{net::kLoopback, port_of(candidate), 0}});

    // Punches that do not prove the device get no punch back.
    wire::SessionId other = offer->session;
    other[3] ^= 0x40;
    const auto wrong_session = wire::encode_punch_packet(other, kFakeSerial, "", "");
    const auto wrong_device = wire::encode_punch_packet(offer->session, "OTHERDEV0001", "", "");
    const auto wrong_digest = wire::encode_punch_packet(offer->session, kFakeSerial, kUser, "x");
    for (const auto& p : {*wrong_session, *wrong_device, *wrong_digest}) {
        net::send_to(stranger, p.data(), p.size(), client_at);
    }
    const auto at_candidate = drain(candidate, 300, 3000);
    ASSERT_FALSE(at_candidate.empty());
    for (const auto& d : at_candidate)
        EXPECT_TRUE(is_client_punch(d, offer->session));

    // Refusals without our session change nothing, wherever they come from.
    const auto forged = devsim::encode_punch_answer(other, 10);
    net::send_to(candidate, forged.data(), forged.size(), client_at);
    net::send_to(stranger, forged.data(), forged.size(), client_at);
    const auto bare =
        rendezvous::encode_response(wire::command::kPunch, 10, {}, wire::PacketClass::kAnonymous);
    net::send_to(candidate, bare.data(), bare.size(), client_at);
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    EXPECT_TRUE(drain(stranger, 50).empty());

    // The device's own punch from the unadvertised port proves it: the
    // client punches back there, and the device's refusal from that port
    // ends the attempt with its status.
    const auto device_punch = wire::encode_punch_packet(offer->session, kFakeSerial, "", "");
    net::send_to(unadvertised, device_punch->data(), device_punch->size(), client_at);
    const auto answered = drain(unadvertised, 100, 3000);
    ASSERT_FALSE(answered.empty());
    EXPECT_TRUE(is_client_punch(answered.front(), offer->session));
    const auto refusal = devsim::encode_punch_answer(offer->session, 9);
    net::send_to(unadvertised, refusal.data(), refusal.size(), client_at);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), 9);
}

// The device advertises nothing and connects from ports of its own: the
// client punches on every connection that comes, and only the answer with
// its session makes one the link.
TEST_F(SafetyTest, TcpLinkFromAnUnadvertisedPortIsMadeByItsAnswer) {
    ClientSide client(peers_.client_settings());
    ScopedConnection conn;
    auto result = connect_async(KVP2P_LINK_TYPE_TCP, &conn);

    const auto offer = device_.next_offer();
    ASSERT_TRUE(offer);
    ASSERT_EQ(offer->candidates.size(), 1u);  // the client as the server saw it
    const net::Endpoint client_at{offer->candidates[0].ip, offer->candidates[0].port};
    device_.accept(*offer, true, {});

    auto read_punch = [&](const net::Socket& s) {
        std::vector<uint8_t> punch(wire::kPunchPacketSize);
        if (net::recv_exact(s, punch.data(), punch.size(), 3000) !=
            static_cast<ssize_t>(punch.size())) {
            punch.clear();
        }
        return punch;
    };
    wire::SessionId other = offer->session;
    other[0] ^= 1;
    const auto forged_accept = devsim::encode_punch_answer(other, 0);
    const auto forged_refusal = devsim::encode_punch_answer(other, 10);
    const auto accept = devsim::encode_punch_answer(offer->session, 0);

    // A stranger that answers for another session is no link.
    net::Socket stranger = net::tcp_socket();
    ASSERT_EQ(net::connect_with_timeout(stranger, client_at, 2000), 0);
    EXPECT_EQ(read_punch(stranger).size(), wire::kPunchPacketSize);
    ASSERT_EQ(net::send_all(stranger, forged_accept.data(), forged_accept.size(), 1000), 36);

    net::Socket device = net::tcp_socket();
    ASSERT_EQ(net::connect_with_timeout(device, client_at, 2000), 0);
    const uint16_t device_port = port_of(device);
    const auto punch = read_punch(device);
    ASSERT_EQ(punch.size(), wire::kPunchPacketSize);
    EXPECT_TRUE(is_client_punch(punch, offer->session));
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_EQ(net::send_all(device, forged_refusal.data(), forged_refusal.size(), 1000), 36);
    ASSERT_EQ(net::send_all(device, accept.data(), accept.size(), 1000), 36);

    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ASSERT_EQ(result.get(), 0);
    EXPECT_EQ(link_mode(conn.conn), KVP2P_LINK_TCP);
    KVP2pConnInfo info{};
    KVP2pConnGetInfo(conn.conn, &info);
    EXPECT_EQ(ntohs(info.peer.sin_port), device_port);
    uint8_t byte;
    EXPECT_LE(net::recv_exact(stranger, &byte, 1, 2000), 0);
}

TEST_F(SafetyTest, SimultaneousOpenWindowIsMeasuredOnTheClock) {
    platform::ManualClock clock;
    auto settings = peers_.client_settings();
    settings.clock = &clock;
    settings.timings.tcp_open_window_ms = 10000;
    settings.timings.tcp_open_wait_ms = 50;
    ClientSide client(settings);
    ScopedConnection conn;
    auto result = connect_async(KVP2P_LINK_TYPE_TCP, &conn);
    const auto offer = device_.next_offer();
    ASSERT_TRUE(offer);
    // A candidate where nothing listens: every connect is refused.
    net::Socket closed = devsim::shared_tcp_socket(net::kLoopback, 0);
    device_.accept(*offer, true, {{net::kLoopback, port_of(closed), 0}});
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    clock.advance(10000);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), KVP2P_SETUP_NO_LINK);
}

// Links that come to the mapped port: one from an attempt's candidate goes
// to that attempt only; one from a port no attempt named goes to the first
// attempt that asks.
TEST(IncomingLinks, ALinkFromACandidateIsItsAttemptsAndAnyOtherIsTheFirstAsker) {
    auto incoming = halvex::link::IncomingLinks::open(0);
    ASSERT_TRUE(incoming);
    const net::Endpoint at{
        net::kLoopback, net::local_endpoint(net::Socket(::dup(incoming->tcp_listener_fd())))->port};
    net::Socket expected = devsim::shared_tcp_socket(net::kLoopback, 0);
    const uint16_t expected_port = port_of(expected);
    net::Socket unnamed = net::tcp_socket();
    ASSERT_EQ(net::connect_with_timeout(expected, at, 2000), 0);
    ASSERT_EQ(net::connect_with_timeout(unnamed, at, 2000), 0);
    const uint16_t unnamed_port = port_of(unnamed);

    const wire::LinkCandidate mine[] = {{net::kLoopback, expected_port, 0}};
    const wire::LinkCandidate elsewhere[] = {{net::kLoopback, 1, 0}};
    const auto owner = incoming->claim(mine);
    const auto other = incoming->claim(elsewhere);
    net::Endpoint peer;
    net::Socket first;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            first = incoming->take_tcp(*other, &peer);
            return static_cast<bool>(first);
        },
        3000));
    EXPECT_EQ(peer.port, unnamed_port);
    EXPECT_FALSE(incoming->take_tcp(*other, &peer));
    net::Socket taken = incoming->take_tcp(*owner, &peer);
    ASSERT_TRUE(taken);
    EXPECT_EQ(peer.port, expected_port);
    EXPECT_FALSE(incoming->take_tcp(*owner, &peer));
}

}  // namespace
