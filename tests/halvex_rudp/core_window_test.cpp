// Receive window, hole counts, duplicate acknowledgements and zero windows,
// against a hand-driven raw peer whose every datagram the test writes.
#include <gtest/gtest.h>

#include "tests/halvex_rudp/core_test_util.h"

namespace halvex::rudp::sim {
namespace {

// Checks one real core datagram by datagram against a peer that exists only as headers written by
// the test. The RawPeer fixture plays the peer's half of the handshake, after which a test injects
// packets with peer_data or peer_ack, runs the network for a few milliseconds, and looks at what
// the core sent back. Answers pile up in the inbox, which acks() and data_sequences() filter, so
// tests clear it before a step whose answer they want alone. The short waits are part of the
// checks, since they tell an immediate reaction from one made by a timer. The last test uses two
// real hosts instead.
constexpr uint32_t kPeerFirst = 1000;  // the raw peer's first sequence

// A core client connected to a raw peer that the test plays by hand.
class RawPeer : public ::testing::Test {
protected:
    void SetUp() override { start(0, kReceiveWindow); }

    // Takes the client through a connect with the peer's reply written by hand. The client's first
    // sequence must be given here because it is fixed when the host is created. A failed assertion
    // returns from this helper only, but as it runs under SetUp, the test body is then skipped.
    void start(uint32_t client_first, uint8_t peer_window) {
        net.set_impairment({.delay_ms = 1});
        host = &net.add_host(kIpClient, CoreConfig{client_first});
        port = host->open_port(kClientPort);
        net.add_raw(peer);
        s = host->core().create(port);
        ASSERT_EQ(host->core().connect(s, peer), kOk);
        net.run_for(20);
        // The reply acknowledges client_first itself, not the number after it: connecting uses up
        // no sequence, and the first data packet carries client_first.
        from_peer(header_bytes(kControlConnectReply, peer_window, 0, kPeerFirst, client_first));
        net.run_for(20);
        ASSERT_EQ(host->core().connect_progress(s), 0);
        // Removes the handshake, so the tests see just what the client sends afterwards.
        inbox().clear();
    }

    Core& core() { return host->core(); }
    std::vector<Datagram>& inbox() { return net.inbox(peer); }
    void from_peer(std::vector<uint8_t> bytes) {
        net.send_raw(peer, {kIpClient, kClientPort}, std::move(bytes));
    }
    // A data packet of the peer with `size` payload bytes of value `fill`.
    void peer_data(uint32_t seq, size_t size = 100, uint8_t fill = 0x5A, uint8_t stream = 0) {
        // Acknowledges 0, which is the client's first sequence under the default SetUp and so
        // frees nothing.
        auto b = header_bytes(kControlAck, kReceiveWindow, stream, seq, 0);
        b.resize(kHeaderSize + size, fill);
        from_peer(std::move(b));
    }
    void peer_ack(uint32_t ack, uint8_t window = kReceiveWindow, int holes = 0,
                  uint8_t stream = 0) {
        // The hole count travels inside the control byte. With no payload the packet is a pure
        // acknowledgement, the kind that can count as a duplicate.
        from_peer(header_bytes(data_control(holes), window, stream, kPeerFirst, ack));
    }
    // Pure acknowledgements the client sent to the peer since the last clear.
    std::vector<PacketHeader> acks() {
        std::vector<PacketHeader> out;
        for (const Datagram& d : inbox()) {
            const auto h = header_of(d);
            // Pure acknowledgements share the kData kind with data packets, so the size separates
            // the two, while the kind shuts out control packets such as a reset.
            if (h && d.bytes.size() == kHeaderSize && classify(h->control) == PacketKind::kData) {
                out.push_back(*h);
            }
        }
        return out;
    }
    // Data packets the client sent: their sequences in order of sending.
    std::vector<uint32_t> data_sequences() {
        std::vector<uint32_t> out;
        for (const Datagram& d : inbox()) {
            if (d.bytes.size() > kHeaderSize) out.push_back(header_of(d)->sequence);
        }
        return out;
    }
    size_t read_all() {
        std::array<std::vector<uint8_t>, 2> got;
        drain(core(), s, got);
        return got[0].size() + got[1].size();
    }
    void queue_packets(int count, int stream = 0) {
        // Whole multiples of kMaxPayload, so `count` is also the number of sequences used:
        // sequences count packets, not bytes.
        const std::vector<uint8_t> data(count * kMaxPayload, 0x33);
        size_t offset = 0;
        const ConstBuffer b{data.data(), data.size()};
        ASSERT_EQ(core().send(s, stream, {&b, 1}, &offset, true), kOk);
    }

    Network net;
    Host* host = nullptr;
    PortId port = 0;
    const Endpoint peer{kIpServer, kServerPort};
    Handle s = kNoSocket;
};

// The acknowledgement is delayed, not dropped: none after 15 ms, exactly one after a further ack
// pass. The data is read last, because reading earlier would free the slot that the window check
// counts.
TEST_F(RawPeer, InOrderDataIsAcknowledgedWithinTheAckPass) {
    peer_data(kPeerFirst);
    net.run_for(15);
    EXPECT_TRUE(acks().empty()) << "an in-order packet does not need an acknowledgement at once";
    net.run_for(kAckPassMs + 10);
    const auto a = acks();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].ack, kPeerFirst + 1);
    EXPECT_EQ(a[0].holes(), 0);
    EXPECT_EQ(a[0].window, kReceiveWindow - 1) << "one slot holds unread data";
    EXPECT_EQ(read_all(), 100u);
}

TEST_F(RawPeer, PacketArrivingTwiceIsAcknowledgedAgainAndDeliveredOnce) {
    peer_data(kPeerFirst, 100, 0x11);
    // Long enough for the ordinary delayed acknowledgement to leave, so after the clear a single
    // one can only answer the second copy.
    net.run_for(200);
    inbox().clear();
    peer_data(kPeerFirst, 100, 0x11);
    net.run_for(15);
    const auto a = acks();
    ASSERT_EQ(a.size(), 1u) << "a duplicate is acknowledged at once";
    EXPECT_EQ(a[0].ack, kPeerFirst + 1);
    EXPECT_EQ(read_all(), 100u);
    EXPECT_EQ(core().view(s).streams[0].counters.duplicates_dropped, 1u);
}

struct HoleCase {
    const char* name;
    std::vector<uint32_t> offsets;  // from the peer's first sequence, in arrival order
    uint32_t ack;                   // offset acknowledged by the last immediate ack
    int holes;                      // hole count of that ack (-1: no immediate ack)
    size_t delivered;               // packets readable afterwards
};

// The window covers offsets 0 to 126: 126 is kept and 127 dropped. Holes are the missing packets
// below the highest one received, so {2, 4} lacks 0, 1 and 3 and gives 3, while {10} lacks ten and
// is capped at 7. Offset 0xFFFFFFFF wraps to sequence 999, one before the base. A dropped packet
// still draws an immediate acknowledgement, with no holes.
const HoleCase kHoleCases[] = {
    {"in_order", {0, 1, 2}, 3, -1, 3},
    {"one_gap", {0, 2}, 1, 1, 1},
    {"three_holes", {2, 4}, 0, 3, 0},
    {"holes_capped_at_seven", {10}, 0, 7, 0},
    {"gap_filled", {1, 0}, 0, 1, 2},  // the ack sent when 1 came early
    {"last_slot_of_window", {126}, 0, 7, 0},
    {"beyond_window_dropped", {127}, 0, 0, 0},
    {"far_beyond_window_dropped", {100000}, 0, 0, 0},
    {"before_base_dropped", {0xFFFFFFFF}, 0, 0, 0},
};

class RawPeerHoles : public RawPeer, public ::testing::WithParamInterface<HoleCase> {};

TEST_P(RawPeerHoles, ImmediateAckCarriesTheHoleCount) {
    const HoleCase& c = GetParam();
    for (uint32_t off : c.offsets) {
        peer_data(kPeerFirst + off);
        // Lets each packet arrive before the next is sent, so the order in the table is the order
        // of arrival.
        net.run_for(5);
    }
    // The whole run must stay shorter than the wait for a delayed acknowledgement. In gap_filled
    // such a late one would become the last entry and carry offset 2 instead of 0.
    net.run_for(15);
    const auto a = acks();
    if (c.holes < 0) {
        EXPECT_TRUE(a.empty());
    } else {
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a.back().ack, kPeerFirst + c.ack);
        EXPECT_EQ(a.back().holes(), c.holes);
    }
    EXPECT_EQ(read_all(), c.delivered * 100);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rudp, RawPeerHoles, ::testing::ValuesIn(kHoleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawPeer, FullWindowClosesAndReadingReopensItAtOnce) {
    // Nothing is read meanwhile, so each packet keeps a slot. The acknowledgement number still
    // moves past all of them, and only the window shows that they are unread.
    for (int i = 0; i < kReceiveWindow; ++i)
        peer_data(kPeerFirst + i);
    net.run_for(kAckPassMs + 20);
    ASSERT_FALSE(acks().empty());
    EXPECT_EQ(acks().back().window, 0);
    EXPECT_EQ(acks().back().ack, kPeerFirst + kReceiveWindow);
    inbox().clear();
    // One more does not fit.
    peer_data(kPeerFirst + kReceiveWindow);
    net.run_for(10);
    ASSERT_EQ(acks().size(), 1u);
    EXPECT_EQ(acks()[0].ack, kPeerFirst + kReceiveWindow);
    inbox().clear();
    // Reading one packet sends a window update without waiting for the pass.
    uint8_t buf[100];
    int stream = -1;
    ASSERT_EQ(core().receive(s, &stream, buf, sizeof buf), 100);
    // One millisecond is just the delay of the path, so the update must have left during the
    // receive() call itself.
    net.run_for(1);
    ASSERT_EQ(acks().size(), 1u);
    EXPECT_EQ(acks()[0].window, 1);
}

TEST_F(RawPeer, PartialReadsKeepTheSlotUntilThePacketIsFinished) {
    peer_data(kPeerFirst, 1000, 0x42);
    net.run_for(20);
    uint8_t buf[300];
    int stream = -1;
    size_t total = 0;
    // Three reads take 900 of the 1000 bytes and the slot stays taken. Only the fourth, which gets
    // the last 100, gives it back.
    for (int i = 0; i < 3; ++i) {
        const int n = core().receive(s, &stream, buf, sizeof buf);
        ASSERT_EQ(n, 300);
        total += n;
        EXPECT_EQ(core().view(s).streams[0].advertised_window, kReceiveWindow - 1);
    }
    EXPECT_EQ(core().receive(s, &stream, buf, sizeof buf), 100);
    EXPECT_EQ(core().view(s).streams[0].advertised_window, kReceiveWindow);
    EXPECT_EQ(core().receive(s, &stream, buf, sizeof buf), kErrWouldBlock);
}

// The first acknowledgement of 3 is new, as it frees 0, 1 and 2, and so does not count. The three
// repeats after it do, and the third triggers the repair. The timeout counter staying at 0 shows
// that the timer had no part in it.
TEST_F(RawPeer, ThreeDuplicateAcksRetransmitOnceWithoutWaitingForTheTimer) {
    queue_packets(6);
    net.run_for(20);
    ASSERT_EQ(data_sequences(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    inbox().clear();
    // 3 is lost; 4 and 5 arrive: the peer repeats "3" with one hole.
    peer_ack(3, kReceiveWindow, 0);
    net.run_for(3);
    for (int i = 0; i < 2; ++i) {
        peer_ack(3, kReceiveWindow, 1);
        net.run_for(3);
    }
    EXPECT_TRUE(data_sequences().empty()) << "two duplicates are not enough";
    peer_ack(3, kReceiveWindow, 1);
    net.run_for(3);
    EXPECT_EQ(data_sequences(), (std::vector<uint32_t>{3})) << "one retransmission";
    EXPECT_EQ(core().view(s).streams[0].counters.fast_recoveries, 1u);
    EXPECT_EQ(core().view(s).streams[0].counters.timeouts, 0u);
    // The repair is acknowledged: recovery ends.
    peer_ack(6);
    net.run_for(3);
    EXPECT_FALSE(core().view(s).streams[0].in_recovery);
    EXPECT_EQ(core().view(s).streams[0].in_flight, 0);
}

TEST_F(RawPeer, DataFromThePeerDoesNotCountAsDuplicateAck) {
    queue_packets(2);
    net.run_for(20);
    ASSERT_EQ(data_sequences().size(), 2u);
    inbox().clear();
    // The peer sends data that repeats an old acknowledgement number.
    for (int i = 0; i < 5; ++i) {
        // Five repeats of acknowledgement 0 are more than the three that start a recovery, but
        // these packets carry payload and so do not count.
        auto b = header_bytes(kControlAck, kReceiveWindow, 0, kPeerFirst + i, 0);
        b.resize(kHeaderSize + 50, 1);
        from_peer(std::move(b));
        net.run_for(5);
    }
    EXPECT_TRUE(data_sequences().empty()) << "no retransmission";
    EXPECT_EQ(core().view(s).streams[0].counters.fast_recoveries, 0u);
}

TEST_F(RawPeer, AckThatOpensAZeroWindowSendsAtOnce) {
    queue_packets(2);
    net.run_for(20);
    peer_ack(2, 0);  // all taken, but no room
    net.run_for(5);
    queue_packets(3);
    net.run_for(20);
    inbox().clear();
    net.run_for(100);
    EXPECT_TRUE(data_sequences().empty()) << "nothing while the window is closed";
    // Repeats the number 2 and changes nothing but the window, so the update has to be acted on
    // even though it frees no packet.
    peer_ack(2, 10);
    net.run_for(2);  // there and back: 1 ms each way
    ASSERT_FALSE(data_sequences().empty());
    EXPECT_EQ(data_sequences()[0], 2u);
}

// No further acknowledgement comes from the peer, so the client's own timer must send the waiting
// packet. Without that, a lost window update would leave both ends waiting for good.
TEST_F(RawPeer, ClosedWindowIsProbedAfterTheBackOff) {
    queue_packets(2);
    net.run_for(20);
    peer_ack(2, 0);
    net.run_for(5);
    queue_packets(1);
    inbox().clear();
    const uint32_t t0 = net.now();
    ASSERT_TRUE(net.run_until([&] { return !data_sequences().empty(); }, 5000));
    const uint32_t waited = net.now() - t0;
    const uint32_t rto_ms = core().view(s).rto_ticks * kTimerPassMs;
    // The wait is one RTO, give or take one timer pass.
    EXPECT_GE(waited + kTimerPassMs, rto_ms);
    EXPECT_LE(waited, rto_ms + kTimerPassMs);
}

TEST_F(RawPeer, AcknowledgementBeyondWhatWasSentIsIgnored) {
    queue_packets(4);
    net.run_for(20);
    ASSERT_EQ(core().view(s).streams[0].in_flight, 4);
    // Only sequences 0 to 3 were sent, so 4 is the highest number that can be acknowledged. Taking
    // 50 would free packets the peer never had. Packets count as queued until acknowledged, hence
    // both figures stay at 4.
    peer_ack(50);
    net.run_for(5);
    EXPECT_EQ(core().view(s).streams[0].in_flight, 4);
    EXPECT_EQ(core().view(s).streams[0].queued, 4);
}

TEST_F(RawPeer, ResetDestroysAnEstablishedConnection) {
    from_peer(header_bytes(kControlReset, 0, 0, 0, 0));
    net.run_for(5);
    EXPECT_EQ(core().readiness(s, kAnyStream), kErrReset);
    uint8_t buf[8];
    int stream;
    EXPECT_EQ(core().receive(s, &stream, buf, sizeof buf), kErrReset);
    // Starts with a value other than the default, so the comparison below proves that the call
    // overwrote it.
    Endpoint p{1, 1};
    EXPECT_EQ(core().peer_address(s, &p), kOk);
    EXPECT_EQ(p, Endpoint{}) << "no connection block any more";
}

// The sequence decides: kPeerFirst matches the established connection, so the request is a late
// copy and gets no answer, while any other number draws a reset.
TEST_F(RawPeer, LateCopyOfThePeersConnectRequestChangesNothing) {
    from_peer(header_bytes(kControlConnect, 127, 0, kPeerFirst, 0));
    net.run_for(5);
    EXPECT_TRUE(inbox().empty());
    EXPECT_EQ(core().view(s).state, SocketState::kEstablished);
    // A request of another incarnation is refused.
    from_peer(header_bytes(kControlConnect, 127, 0, kPeerFirst + 77, 0));
    net.run_for(5);
    ASSERT_EQ(inbox().size(), 1u);
    EXPECT_EQ(header_of(inbox()[0])->control, kControlReset);
}

class RawPeerNearWrap : public RawPeer {
protected:
    // Replaces the base SetUp instead of calling it, so the handshake runs once, with the client
    // two packets short of the wrap.
    void SetUp() override { start(0xFFFFFFFEu, kReceiveWindow); }
};

TEST_F(RawPeerNearWrap, AcknowledgementAcrossTheWrapFreesThePackets) {
    queue_packets(2);
    net.run_for(20);
    // 0 is the number after 0xFFFFFFFF. A plain less-than would take it for an old acknowledgement
    // and keep both packets, so the comparison has to work modulo 2^32.
    peer_ack(0);  // acknowledges 0xFFFFFFFE and 0xFFFFFFFF
    net.run_for(20);
    EXPECT_EQ(core().view(s).streams[0].queued, 0);
    queue_packets(3);
    net.run_for(20);
    ASSERT_EQ(data_sequences(), (std::vector<uint32_t>{0xFFFFFFFE, 0xFFFFFFFF, 0, 1, 2}));
    peer_ack(3);
    net.run_for(5);
    EXPECT_EQ(core().view(s).streams[0].in_flight, 0);
}

// Ten sockets share one tick: 2000 ms bring 10 ticks, one per 200 ms, where a tick per socket
// would bring about 100.
TEST(CoreTimers, TickAdvancesOncePerPassWhateverTheNumberOfSockets) {
    Network net;
    Host& a = net.add_host(kIpClient);
    Host& b = net.add_host(kIpServer);
    const Handle listener = b.core().create(b.open_port(kServerPort));
    ASSERT_EQ(b.core().listen(listener), kOk);
    for (int i = 0; i < 10; ++i) {
        const Handle c = a.core().create(a.open_port(static_cast<uint16_t>(42000 + i)));
        ASSERT_EQ(a.core().connect(c, {kIpServer, kServerPort}), kOk);
    }
    net.run_for(100);
    const uint32_t t0 = a.core().tick();
    net.run_for(2000);
    EXPECT_EQ(a.core().tick() - t0, 10u);
    // Measured from the first host's t0, so this also requires the two cores to tick in step.
    EXPECT_EQ(b.core().tick() - t0, 10u);
}

}  // namespace
}  // namespace halvex::rudp::sim
