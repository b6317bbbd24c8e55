// Hand-shake, listener and dispatch of the core, on virtual time.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/halvex_rudp/core_test_util.h"

namespace halvex::rudp::sim {
namespace {

// A client host and a raw endpoint that answers nothing unless told.
class ClientAndRaw : public ::testing::Test {
protected:
    // The log is attached last, but before a test sends anything, so it holds a test's traffic
    // from the first datagram on.
    ClientAndRaw() : host(net.add_host(kIpClient)) {
        port = host.open_port(kClientPort);
        net.add_raw(raw);
        net.log = &log;
    }

    std::vector<Datagram> sent_by_client() const {
        std::vector<Datagram> out;
        for (const Datagram& d : log) {
            // The log covers the whole network, so datagrams from the raw endpoint have to be left
            // out by their source.
            if (d.from == Endpoint{kIpClient, kClientPort}) out.push_back(d);
        }
        return out;
    }

    // Must stay declared before host, because members are built in order of declaration and host
    // is bound to what net returns.
    Network net;
    Host& host;
    PortId port = 0;
    const Endpoint raw{kIpServer, kServerPort};
    std::vector<Datagram> log;
};

TEST_F(ClientAndRaw, ConnectToSilentPeerGivesUpOnSchedule) {
    const Handle s = host.core().create(port);
    const uint32_t t0 = net.now();
    ASSERT_EQ(host.core().connect(s, raw), kOk);

    // Stops at 9.6 s, short of the 10 s limit. The next 800 ms lead to 10.4 s, which leaves room
    // for the timer pass that notices the limit.
    net.run_for(9600);
    EXPECT_EQ(host.core().connect_progress(s), 1) << "still trying before 10 s";
    net.run_for(800);
    EXPECT_EQ(host.core().connect_progress(s), kErrConnectFailed);
    // The same failure reads differently by call: connect_progress() says that the connect failed,
    // readiness() that it timed out.
    EXPECT_EQ(host.core().readiness(s, kAnyStream), kErrTimedOut);
    // Runs on well past the failure, so that a request sent after giving up would break the count
    // below.
    net.run_for(5000);

    const auto sent = sent_by_client();
    // Requests at 0, 1, 2, 4, 6 and 8 s, each within one 200 ms pass.
    const uint32_t expected_ms[] = {0, 1000, 2000, 4000, 6000, 8000};
    ASSERT_EQ(sent.size(), std::size(expected_ms));
    for (size_t i = 0; i < sent.size(); ++i) {
        const auto h = header_of(sent[i]);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->control, kControlConnect);
        // Times are taken relative to the connect call. A request may be late by up to one timer
        // pass but never early, so the one due at 4000 ms must leave between 4000 and 4200.
        const uint32_t at = sent[i].at_ms - t0;
        EXPECT_GE(at, expected_ms[i]) << "request " << i;
        EXPECT_LE(at, expected_ms[i] + kTimerPassMs) << "request " << i;
    }
}

TEST_F(ClientAndRaw, ResetWhileConnectingIsIgnored) {
    const Handle s = host.core().create(port);
    ASSERT_EQ(host.core().connect(s, raw), kOk);
    net.run_for(50);
    net.send_raw(raw, {kIpClient, kClientPort}, header_bytes(kControlReset, 0, 0, 0, 0));
    net.run_for(50);
    // A progress of 1 means still connecting, so the reset has not ended the attempt. A reset
    // carries nothing here that ties it to this request.
    EXPECT_EQ(host.core().connect_progress(s), 1);
    // The answer that follows still completes the connect.
    net.send_raw(raw, {kIpClient, kClientPort}, header_bytes(kControlConnectReply, 127, 0, 500, 0));
    net.run_for(50);
    EXPECT_EQ(host.core().connect_progress(s), 0);
    const auto sent = sent_by_client();
    ASSERT_FALSE(sent.empty());
    const auto last = header_of(sent.back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->control, kControlAck);
    // The reply's own sequence number is acknowledged as it stands, 500 and not 501: opening a
    // connection uses up no sequence number.
    EXPECT_EQ(last->ack, 500u) << "acknowledges the peer's first sequence";
}

TEST_F(ClientAndRaw, ConnectRequestIsTheWireBytesOfAConnect) {
    const Handle s = host.core().create(port);
    ASSERT_EQ(host.core().connect(s, raw), kOk);
    // Only 20 ms, far less than the first repeat at 1 s, so exactly one request is in the log.
    net.run_for(20);
    const auto sent = sent_by_client();
    ASSERT_EQ(sent.size(), 1u);
    // The bytes are the marker 0x80, control 0x80 for a connect, window 127, stream 0, then
    // sequence and acknowledgement, both zero. That is the 12-byte header; one more zero byte
    // follows it.
    EXPECT_EQ(sent[0].bytes,
              (std::vector<uint8_t>{0x80, 0x80, 0x7F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[0].to, raw);
}

TEST(CoreHandshake, ListenerAnswersWithReplyAndAcceptsAfterAck) {
    Network net;
    std::vector<Datagram> log;
    net.log = &log;
    // Sets the server's first sequence number, so that the reply can be compared byte for byte.
    Host& server = net.add_host(kIpServer, CoreConfig{0x01020304});
    const PortId sp = server.open_port(kServerPort);
    const Handle listener = server.core().create(sp);
    ASSERT_EQ(server.core().listen(listener), kOk);
    const Endpoint raw{kIpClient, kClientPort};
    net.add_raw(raw);

    net.send_raw(raw, {kIpServer, kServerPort},
                 header_bytes(kControlConnect, 100, 0, 0xA0B0C0D0, 0));
    net.run_for(50);
    ASSERT_EQ(net.inbox(raw).size(), 1u);
    // The reply holds the server's sequence number, then the client's number unchanged as the
    // acknowledgement, both with the highest byte first.
    EXPECT_EQ(net.inbox(raw)[0].bytes, (std::vector<uint8_t>{0x80, 0x90, 0x7F, 0x00, 0x01, 0x02,
                                                             0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0}));
    // The child already exists and has answered, but accept() does not hand it out until the
    // client has shown that it got the reply.
    EXPECT_EQ(server.core().accept(listener, nullptr), kErrWouldBlock) << "not before the ack";
    EXPECT_EQ(server.core().readiness(listener, kAnyStream), 0);

    net.send_raw(raw, {kIpServer, kServerPort},
                 header_bytes(kControlAck, 127, 0, 0xA0B0C0D0, 0x01020304));
    net.run_for(50);
    EXPECT_EQ(server.core().readiness(listener, kAnyStream), kReadable);
    Endpoint peer;
    const Handle child = server.core().accept(listener, &peer);
    ASSERT_GT(child, 0);
    EXPECT_EQ(peer, raw);
    const ConnectionView v = server.core().view(child);
    EXPECT_EQ(v.state, SocketState::kEstablished);
    EXPECT_EQ(v.max_window, 100) << "the peer's window from its request";
    // The window for sending starts at 50 while the peer allows 100, so it does not begin at the
    // peer's full size.
    EXPECT_EQ(v.send_window, 50);
    EXPECT_EQ(v.streams[0].next_expected, 0xA0B0C0D0u);
}

TEST(CoreHandshake, ChildWithoutFinalAckIsDroppedAfterRetries) {
    Network net;
    Host& server = net.add_host(kIpServer);
    const PortId sp = server.open_port(kServerPort);
    const Handle listener = server.core().create(sp);
    ASSERT_EQ(server.core().listen(listener), kOk);
    const Endpoint raw{kIpClient, kClientPort};
    net.add_raw(raw);
    net.send_raw(raw, {kIpServer, kServerPort}, header_bytes(kControlConnect, 127, 0, 0, 0));
    // Long enough to pass the 10 s limit. The raw endpoint stays silent, so the child follows the
    // same schedule as a connect to a silent peer.
    net.run_for(11000);
    // Reply at 0 s, then again at 1, 2, 4, 6 and 8 s; gone at 10 s.
    EXPECT_EQ(net.inbox(raw).size(), 6u);
    EXPECT_EQ(server.core().socket_count(), 1u) << "only the listener is left";
}

// Children whose hand-shake is unfinished count towards the limit, which bounds what a flood of
// requests can occupy.
TEST(CoreHandshake, ListenerHoldsAtMostTheChildLimit) {
    Network net;
    Host& server = net.add_host(kIpServer);
    const PortId sp = server.open_port(kServerPort);
    const Handle listener = server.core().create(sp);
    ASSERT_EQ(server.core().listen(listener), kOk);
    const size_t senders = kMaxListenerChildren + 10;
    for (size_t i = 0; i < senders; ++i) {
        // Each request needs a port of its own, since one from a known address and port would
        // belong to the child already there.
        const Endpoint raw{kIpClient, static_cast<uint16_t>(30000 + i)};
        net.add_raw(raw);
        net.send_raw(raw, {kIpServer, kServerPort}, header_bytes(kControlConnect, 127, 0, 0, 0));
    }
    net.run_for(50);
    size_t answered = 0;
    for (size_t i = 0; i < senders; ++i) {
        answered += net.inbox({kIpClient, static_cast<uint16_t>(30000 + i)}).size();
    }
    // The ten requests over the limit get no datagram at all, neither a reply nor a reset.
    EXPECT_EQ(answered, kMaxListenerChildren);
    EXPECT_EQ(server.core().socket_count(), kMaxListenerChildren + 1);
}

TEST(CoreHandshake, TwoConnectionsOnOneListenerSocketGetOnlyTheirPeersData) {
    Network net;
    Host& server = net.add_host(kIpServer);
    Host& client = net.add_host(kIpClient);
    const PortId sp = server.open_port(kServerPort);
    const Handle listener = server.core().create(sp);
    ASSERT_EQ(server.core().listen(listener), kOk);
    const Handle c1 = client.core().create(client.open_port(41001));
    const Handle c2 = client.core().create(client.open_port(41002));
    ASSERT_EQ(client.core().connect(c1, {kIpServer, kServerPort}), kOk);
    ASSERT_EQ(client.core().connect(c2, {kIpServer, kServerPort}), kOk);
    std::vector<Handle> children;
    std::vector<Endpoint> peers;
    ASSERT_TRUE(net.run_until(
        [&] {
            Endpoint peer;
            // The order in which the children come out is not assumed. Handle and peer are stored
            // at the same index, so that the checks below can tell by port whose child it is.
            const Handle h = server.core().accept(listener, &peer);
            if (h > 0) {
                children.push_back(h);
                peers.push_back(peer);
            }
            return children.size() == 2;
        },
        3000));
    const std::string m1 = "from the first", m2 = "and from the second";
    size_t o1 = 0, o2 = 0;
    const ConstBuffer b1{m1.data(), m1.size()}, b2{m2.data(), m2.size()};
    // The two clients use different streams, 0 and 1, so data given to the wrong child or to the
    // wrong stream shows up in a buffer that must be empty.
    ASSERT_EQ(client.core().send(c1, 0, {&b1, 1}, &o1, false), kOk);
    ASSERT_EQ(client.core().send(c2, 1, {&b2, 1}, &o2, false), kOk);
    std::array<std::vector<uint8_t>, 2> got1, got2;
    ASSERT_TRUE(net.run_until(
        [&] {
            drain(server.core(), children[0], got1);
            drain(server.core(), children[1], got2);
            // Counts the bytes over all four buffers, so misplaced data ends the wait too and then
            // fails on its content instead of as a timeout.
            return got1[0].size() + got1[1].size() + got2[0].size() + got2[1].size() ==
                   m1.size() + m2.size();
        },
        3000));
    auto text = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    for (size_t i = 0; i < 2; ++i) {
        auto& got = i == 0 ? got1 : got2;
        if (peers[i].port == 41001) {
            EXPECT_EQ(text(got[0]), m1);
            EXPECT_TRUE(got[1].empty());
        } else {
            EXPECT_EQ(text(got[1]), m2);
            EXPECT_TRUE(got[0].empty());
        }
    }
}

// Neither side listens. Each gets a connect request while its own is under way and must take it as
// part of the same connection. Data then goes both ways, since one side alone could look
// connected.
TEST(CoreHandshake, SimultaneousOpenEstablishesBothSides) {
    Network net;
    Host& a = net.add_host(kIpClient);
    Host& b = net.add_host(kIpServer);
    const Handle sa = a.core().create(a.open_port(kClientPort));
    const Handle sb = b.core().create(b.open_port(kServerPort));
    ASSERT_EQ(a.core().connect(sa, {kIpServer, kServerPort}), kOk);
    ASSERT_EQ(b.core().connect(sb, {kIpClient, kClientPort}), kOk);
    ASSERT_TRUE(net.run_until(
        [&] { return a.core().connect_progress(sa) == 0 && b.core().connect_progress(sb) == 0; },
        3000));
    const std::vector<uint8_t> data = pattern(5000, 3);
    EXPECT_EQ(pump(net, a.core(), sa, b.core(), sb, data, 0, 5000), data);
    EXPECT_EQ(pump(net, b.core(), sb, a.core(), sa, data, 1, 5000), data);
}

TEST(CoreHandshake, DataStandsInForALostFinalAck) {
    LinkedHosts link;
    // Lose the client's hand-shake acknowledgement (the only pure ack it
    // sends before data).
    bool dropped = false;
    // Must be set before the connect. The flag lets just one datagram be lost, and the size check
    // spares acknowledgements that carry data.
    link.net.drop_if = [&](const Datagram& d) {
        const auto h = header_of(d);
        if (!dropped && d.from.ip == kIpClient && h && h->control == kControlAck &&
            d.bytes.size() == kHeaderSize) {
            dropped = true;
            return true;
        }
        return false;
    };
    link.conn = link.client.core().create(link.client_port);
    ASSERT_EQ(link.client.core().connect(link.conn, link.server_endpoint()), kOk);
    // The client counts as connected once it has the reply, so this holds although the server
    // never got its acknowledgement.
    ASSERT_TRUE(link.net.run_until(
        [&] { return link.client.core().connect_progress(link.conn) == 0; }, 1000));
    // If nothing was dropped, the hand-shake went the normal way and the rest would prove nothing.
    ASSERT_TRUE(dropped);
    const std::vector<uint8_t> data = pattern(3000, 5);
    size_t offset = 0;
    const ConstBuffer b{data.data(), data.size()};
    ASSERT_EQ(link.client.core().send(link.conn, 0, {&b, 1}, &offset, false), kOk);
    std::array<std::vector<uint8_t>, 2> got;
    ASSERT_TRUE(link.net.run_until(
        [&] {
            if (link.accepted <= 0)
                link.accepted = link.server.core().accept(link.listener, nullptr);
            // accept() is tried again on each step, as the child becomes available only when the
            // data has completed the hand-shake. The limit of 900 ms ends before the server's
            // first repeat at 1 s, which would bring a new acknowledgement.
            if (link.accepted > 0) drain(link.server.core(), link.accepted, got);
            return got[0].size() == data.size();
        },
        900))
        << "established by the data before the reply is sent again";
    EXPECT_EQ(got[0], data);
    EXPECT_EQ(link.client.core().view(link.conn).state, SocketState::kEstablished);
}

TEST(CoreHandshake, UnknownSenderGetsResetButResetIsNotAnswered) {
    Network net;
    Host& server = net.add_host(kIpServer);
    const PortId sp = server.open_port(kServerPort);
    const Handle listener = server.core().create(sp);
    ASSERT_EQ(server.core().listen(listener), kOk);
    const Endpoint raw{kIpClient, kClientPort};
    net.add_raw(raw);
    // The listener alone does not make the sender known: this is not a connect request and no
    // connection has this peer, so a reset is the answer.
    net.send_raw(raw, {kIpServer, kServerPort}, header_bytes(0x10, 127, 0, 5, 5));
    net.run_for(50);
    ASSERT_EQ(net.inbox(raw).size(), 1u);
    EXPECT_EQ(header_of(net.inbox(raw)[0])->control, kControlReset);
    net.send_raw(raw, {kIpServer, kServerPort}, header_bytes(kControlReset, 0, 0, 0, 0));
    net.run_for(50);
    // The count stays at 1. If resets were answered with resets, two ends without a connection
    // could go on sending them to each other without end.
    EXPECT_EQ(net.inbox(raw).size(), 1u);
}

// Datagrams that are not well-formed transport datagrams, sent from the
// connected peer's own address.
struct Malformed {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ between cases.
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<Malformed> malformed_cases() {
    std::vector<Malformed> out;
    out.push_back({"empty", {}});
    out.push_back({"short", {0x80, 0x10, 0x7F, 0x00, 0x00}});
    // One byte short of the 12-byte header. The bytes have the marker's value, so the length is
    // the only thing that can rule it out.
    out.push_back({"eleven_bytes", std::vector<uint8_t>(11, 0x80)});
    auto no_marker = header_bytes(0x10, 127, 0, 0, 0);
    // The rest of the header stays valid, so the missing marker alone must get the datagram
    // dropped.
    no_marker[0] = 0x00;
    out.push_back({"no_marker", no_marker});
    out.push_back(
        {"p2p_control_header", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCC, 0x01, 0x10, 0x00,
                                0x0E, 0x00, 0,    0,    0,    0,    0,    0,    0,    84}});
    auto bad_stream = header_bytes(0x10, 127, 2, 0, 0);
    // Adds 88 bytes after the header, to make it data for a stream number outside the two streams,
    // 0 and 1.
    bad_stream.resize(100, 0xEE);
    out.push_back({"stream_2_data", bad_stream});
    out.push_back({"stream_255_reset", header_bytes(kControlReset, 0, 255, 0, 0)});
    out.push_back({"unknown_control", header_bytes(0x41, 127, 0, 0, 0)});
    out.push_back({"control_with_bit0", header_bytes(0x11, 127, 0, 0, 0)});
    auto oversized = header_bytes(0x10, 127, 0, 0, 0);
    // One byte over the largest datagram allowed, behind a header that is valid in itself.
    oversized.resize(kMaxDatagram + 1, 0x55);
    out.push_back({"oversized", oversized});
    return out;
}

class CoreMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(CoreMalformed, DroppedWithoutHarm) {
    LinkedHosts link;
    std::vector<Datagram> log;
    ASSERT_TRUE(link.connect());
    // Lets the traffic of the hand-shake settle first, so that the log attached next shows only
    // what follows the junk.
    link.net.run_for(500);
    link.net.log = &log;
    const Endpoint client_ep{kIpClient, kClientPort};
    // From the client's own address, to the server's shared socket.
    link.net.send_raw(client_ep, link.server_endpoint(), GetParam().bytes);
    link.net.run_for(300);
    for (const Datagram& d : log) {
        // The log also holds what was sent from the client's address, the junk itself included,
        // which need not parse as a header.
        if (d.from.ip != kIpServer) continue;
        const auto h = header_of(d);
        ASSERT_TRUE(h);
        EXPECT_NE(h->control, kControlReset) << "no reset for junk";
    }
    EXPECT_EQ(link.server.core().view(link.accepted).state, SocketState::kEstablished);
    const std::vector<uint8_t> data = pattern(20000, 11);
    // An unchanged state is not enough: junk taken as data or as an acknowledgement would upset
    // the sequence numbers, and the 20000 bytes would then arrive damaged or not at all.
    EXPECT_EQ(pump(link.net, link.client.core(), link.conn, link.server.core(), link.accepted, data,
                   0, 5000),
              data);
}

INSTANTIATE_TEST_SUITE_P(Rudp, CoreMalformed, ::testing::ValuesIn(malformed_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvex::rudp::sim
