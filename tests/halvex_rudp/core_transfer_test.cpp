// Bulk transfers, both streams, close and give-up of the core over a lossy
// simulated network (fixed seeds, virtual time).
#include <gtest/gtest.h>

#include "tests/halvex_rudp/core_test_util.h"

namespace halvex::rudp::sim {
namespace {

// Runs two cores against each other over a simulated network in virtual time and checks what the
// application at either end would see. A LinkedHosts is built with a fixed seed and connected, and
// then the test impairs or cuts the path and moves data. Where a test waits with run_until, the
// predicate usually does the sending and reading itself as well as deciding when to stop. Proof
// comes from the received bytes, from the counters and state in view(), and from socket_count()
// once a closed connection has to be gone.
TEST(CoreTransfer, TenMegabytesArriveExactlyThroughLossDuplicationAndReordering) {
    LinkedHosts link(20240601);
    // Set before connect(), so the handshake crosses the same lossy path as the data.
    link.net.set_impairment(
        {.delay_ms = 10, .loss = 0.05, .duplicate = 0.05, .reorder = 0.05, .hold_back_ms = 30});
    ASSERT_TRUE(link.connect());
    const std::vector<uint8_t> data = pattern(10 * 1024 * 1024, 1);
    const uint32_t start = link.net.now();
    const auto got = pump(link.net, link.client.core(), link.conn, link.server.core(),
                          link.accepted, data, 0, 3600 * 1000);
    // pump returns what it has when the hour of virtual time runs out, so a short size here points
    // to a stalled transfer rather than to altered bytes.
    ASSERT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "bytes differ";
    const ConnectionView v = link.client.core().view(link.conn);
    // Without these two checks the test would also pass on a path that lost nothing. At about 730
    // packets per MiB the 10 MiB take some 7300 packets, so 5% loss hits hundreds of them.
    EXPECT_GT(v.streams[0].counters.retransmissions, 0u);
    EXPECT_GT(v.streams[0].counters.fast_recoveries, 0u);
    RecordProperty("virtual_ms", static_cast<int>(link.net.now() - start));
    RecordProperty("retransmissions", static_cast<int>(v.streams[0].counters.retransmissions));
}

TEST(CoreTransfer, BothStreamsInterleaveEachInOrder) {
    LinkedHosts link(77);
    link.net.set_impairment({.delay_ms = 15, .loss = 0.03, .duplicate = 0.02, .reorder = 0.03});
    ASSERT_TRUE(link.connect());
    const std::vector<uint8_t> zero = pattern(600 * 1024, 2);
    const std::vector<uint8_t> one = pattern(400 * 1024, 3);
    std::array<std::vector<uint8_t>, 2> got;
    size_t o0 = 0, o1 = 0;
    // Which stream each read returned, in order: both must take turns.
    std::vector<int> read_order;
    Core& tx = link.client.core();
    Core& rx = link.server.core();
    ASSERT_TRUE(link.net.run_until(
        [&] {
            // Messages of uneven sizes, alternating between the streams.
            if (o0 < zero.size()) {
                // The buffer ends 3000 bytes past the offset and send() resumes at the offset, so
                // one step offers at most 3000 new bytes. If send() stopped at 1400, the next
                // buffer would end at 4400.
                const ConstBuffer b{zero.data(), std::min(zero.size(), o0 + 3000)};
                tx.send(link.conn, 0, {&b, 1}, &o0, false);
            }
            if (o1 < one.size()) {
                const ConstBuffer b{one.data(), std::min(one.size(), o1 + 1700)};
                tx.send(link.conn, 1, {&b, 1}, &o1, false);
            }
            uint8_t buf[2000];
            for (;;) {
                int stream = -1;
                const int n = rx.receive(link.accepted, &stream, buf, sizeof buf);
                // stream starts at -1 and may index got only after a read has returned bytes.
                if (n <= 0) break;
                got[stream].insert(got[stream].end(), buf, buf + n);
                // Records changes of stream, not reads: returns of 0, 0, 1, 1, 0 are kept as 0, 1,
                // 0. One stream wholly after the other would leave just two entries.
                if (read_order.empty() || read_order.back() != stream) read_order.push_back(stream);
            }
            return got[0].size() == zero.size() && got[1].size() == one.size();
        },
        600 * 1000));
    EXPECT_TRUE(got[0] == zero);
    EXPECT_TRUE(got[1] == one);
    EXPECT_GT(read_order.size(), 10u) << "the streams took turns rather than one after the other";
}

TEST(CoreTransfer, SequenceNumbersWrapPastTwoToThe32) {
    // Both ends start a little before the wrap, so data crosses it both ways.
    const CoreConfig near_wrap{0xFFFFFF80u};
    // 0xFFFFFF80 is 128 below the wrap, so the 129th packet on stream 0 carries sequence 0.
    LinkedHosts link(9, near_wrap, near_wrap);
    link.net.set_impairment({.delay_ms = 10, .loss = 0.03, .duplicate = 0.02, .reorder = 0.03});
    ASSERT_TRUE(link.connect());
    const std::vector<uint8_t> data = pattern(1024 * 1024, 4);  // ~730 packets
    EXPECT_TRUE(pump(link.net, link.client.core(), link.conn, link.server.core(), link.accepted,
                     data, 0, 600 * 1000) == data);
    EXPECT_TRUE(pump(link.net, link.server.core(), link.accepted, link.client.core(), link.conn,
                     data, 1, 600 * 1000) == data);
    // Taken after the second pump on purpose: the first returns as soon as the server has the
    // data, when its last acknowledgements may still be on their way.
    const ConnectionView v = link.client.core().view(link.conn);
    // About 730 packets from 0xFFFFFF80 end near 730 - 128 = 602, well under 0x1000.
    EXPECT_LT(v.streams[0].next_sequence, 0x1000u) << "wrapped";
    EXPECT_EQ(v.streams[0].in_flight, 0);
}

TEST(CoreTransfer, CloseAfterUnacknowledgedDataDeliversItAndThenEnds) {
    LinkedHosts link(31);
    link.net.set_impairment({.delay_ms = 20, .loss = 0.05});
    ASSERT_TRUE(link.connect());
    const std::vector<uint8_t> data = pattern(60 * 1024, 6);
    size_t offset = 0;
    const ConstBuffer b{data.data(), data.size()};
    ASSERT_EQ(link.client.core().send(link.conn, 0, {&b, 1}, &offset, false), kOk);
    // Close at once: nothing of it has even been sent yet.
    ASSERT_EQ(link.client.core().close(link.conn), kOk);
    // The handle dies at once, but the connection lives on inside the core to deliver its data and
    // its close.
    EXPECT_EQ(link.client.core().close(link.conn), kErrNotSocket) << "the handle is gone";
    std::array<std::vector<uint8_t>, 2> got;
    int last = kErrWouldBlock;
    ASSERT_TRUE(link.net.run_until(
        [&] {
            last = drain(link.server.core(), link.accepted, got);
            // drain hands on the last result of receive(): 0 is the end of the stream, while
            // kErrWouldBlock means nothing more for now.
            return last == 0;
        },
        10000));
    EXPECT_TRUE(got[0] == data);
    EXPECT_EQ(link.server.core().view(link.accepted).state, SocketState::kPeerClosed);
    // The client's side is gone once the close was acknowledged.
    link.net.run_for(2000);
    EXPECT_EQ(link.client.core().socket_count(), 0u);
}

TEST(CoreTransfer, LostCloseIsSentAgain) {
    LinkedHosts link(32);
    ASSERT_TRUE(link.connect());
    int closes_dropped = 0;
    // Swallows the first two closes and lets later ones pass, so the server can see the end of the
    // stream only if the client sends its close at least three times.
    link.net.drop_if = [&](const Datagram& d) {
        const auto h = header_of(d);
        if (h && h->control == kControlClose && closes_dropped < 2) {
            ++closes_dropped;
            return true;
        }
        return false;
    };
    const std::string bye = "bye";
    size_t offset = 0;
    const ConstBuffer b{bye.data(), bye.size()};
    ASSERT_EQ(link.client.core().send(link.conn, 0, {&b, 1}, &offset, false), kOk);
    ASSERT_EQ(link.client.core().close(link.conn), kOk);
    std::array<std::vector<uint8_t>, 2> got;
    ASSERT_TRUE(link.net.run_until(
        [&] { return drain(link.server.core(), link.accepted, got) == 0; }, 3000));
    EXPECT_EQ(closes_dropped, 2);
    EXPECT_EQ(std::string(got[0].begin(), got[0].end()), bye);
}

TEST(CoreTransfer, LingerEndsAfterAboutOneSecondWhenNothingGetsThrough) {
    LinkedHosts link(33);
    ASSERT_TRUE(link.connect());
    link.net.drop_if = [](const Datagram&) { return true; };
    const std::vector<uint8_t> data = pattern(5000, 7);
    size_t offset = 0;
    const ConstBuffer b{data.data(), data.size()};
    ASSERT_EQ(link.client.core().send(link.conn, 0, {&b, 1}, &offset, false), kOk);
    ASSERT_EQ(link.client.core().close(link.conn), kOk);
    // The two waits bracket the linger time: the socket must outlive 900 ms and be gone by 1300
    // ms, although neither data nor close was ever acknowledged.
    link.net.run_for(900);
    EXPECT_EQ(link.client.core().socket_count(), 1u) << "still lingering";
    link.net.run_for(400);
    EXPECT_EQ(link.client.core().socket_count(), 0u);
}

TEST(CoreTransfer, PeerCloseEndsTheStreamAndRefusesSends) {
    LinkedHosts link(34);
    ASSERT_TRUE(link.connect());
    const std::vector<uint8_t> data = pattern(10000, 8);
    size_t offset = 0;
    const ConstBuffer b{data.data(), data.size()};
    ASSERT_EQ(link.server.core().send(link.accepted, 1, {&b, 1}, &offset, false), kOk);
    ASSERT_EQ(link.server.core().close(link.accepted), kOk);
    // The client reads nothing during this second, so the data and the close are both waiting when
    // drain starts.
    link.net.run_for(1000);
    // Queued data first, then the end of the stream.
    std::array<std::vector<uint8_t>, 2> got;
    EXPECT_EQ(drain(link.client.core(), link.conn, got), 0);
    EXPECT_TRUE(got[1] == data);
    // The end of the stream counts as readable, so a caller waiting for readiness wakes up and
    // reads the 0.
    EXPECT_EQ(link.client.core().readiness(link.conn, kAnyStream) & kReadable, kReadable);
    size_t o = 0;
    EXPECT_EQ(link.client.core().send(link.conn, 0, {&b, 1}, &o, false), kErrClosedByPeer);
}

TEST(CoreTransfer, UnansweredDataGivesUpAfterSevenTransmissionsWithBackOff) {
    LinkedHosts link(35);
    ASSERT_TRUE(link.connect());
    link.net.run_for(1000);
    std::vector<Datagram> log;
    link.net.log = &log;
    // Drops just the server's datagrams: the byte does reach the server, but the client never
    // learns of it.
    link.net.drop_if = [](const Datagram& d) { return d.from.ip == kIpServer; };
    const std::string one = "x";
    size_t offset = 0;
    const ConstBuffer b{one.data(), one.size()};
    ASSERT_EQ(link.client.core().send(link.conn, 0, {&b, 1}, &offset, false), kOk);
    // No acknowledgement will come, so the RTO stays what it is now.
    const uint32_t rto_ms = link.client.core().view(link.conn).rto_ticks * kTimerPassMs;
    ASSERT_TRUE(link.net.run_until(
        [&] { return link.client.core().readiness(link.conn, kAnyStream) == kErrTimedOut; },
        400 * 1000));
    std::vector<uint32_t> times;
    for (const Datagram& d : log) {
        // The log covers both directions, and the size test leaves out the client's bare headers,
        // so what remains are the transmissions of the one data packet.
        if (d.from.ip == kIpClient && d.bytes.size() > kHeaderSize) times.push_back(d.at_ms);
    }
    ASSERT_EQ(times.size(), kMaxTransmissions);
    // Gaps double from one RTO.
    for (size_t i = 1; i < times.size(); ++i) {
        const uint32_t gap = times[i] - times[i - 1];
        // Gap i follows transmission i, so the first gap, at i = 1, is measured against
        // kBackoff[0].
        const uint32_t expected = kBackoff[i - 1] * rto_ms;
        // Timers run in passes, so a gap may be off by one pass either way. The pass is added on
        // the left because expected - kTimerPassMs could wrap below zero in unsigned arithmetic.
        EXPECT_GE(gap + kTimerPassMs, expected) << "gap " << i;
        EXPECT_LE(gap, expected + kTimerPassMs) << "gap " << i;
    }
    size_t n = 0;
    uint8_t buf[16];
    int stream = 0;
    // The timeout is not used up by reading it: readiness, receive and send all report it.
    EXPECT_EQ(link.client.core().receive(link.conn, &stream, buf, sizeof buf), kErrTimedOut);
    EXPECT_EQ(link.client.core().send(link.conn, 0, {&b, 1}, &n, false), kErrTimedOut);
}

}  // namespace
}  // namespace halvex::rudp::sim
