// The whole transport over real UDP sockets on loopback: the worker, the
// notification pair, blocking and non-blocking calls, the shared listener
// socket and the caller-fed mode.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "halvex/rudp/rudp.h"
#include "halvex/rudp/runtime.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "tests/halvex_rudp/socket_test_util.h"
#include "tests/support/wait.h"

namespace halvex::rudp {
namespace {

using namespace halvex::rudp::testing;
using platform::net::Endpoint;

// Walks one connection through its basic life: connect, accept, small messages on both streams,
// then a large block in the other direction.
TEST(RudpSockets, ConnectAcceptAndExchangeOnBothStreams) {
    Listener server = make_listener();
    ASSERT_GT(server.handle.get(), 0);
    OwnedSocket client(create());
    ASSERT_GT(client.get(), 0);
    ASSERT_EQ(connect(client.get(), server.at), kOk);
    Endpoint peer;
    OwnedSocket accepted(accept(server.handle.get(), &peer));
    ASSERT_GT(accepted.get(), 0);
    EXPECT_EQ(peer.ip, platform::net::kLoopback);
    Endpoint client_peer;
    ASSERT_EQ(peer_address(client.get(), &client_peer), kOk);
    EXPECT_EQ(client_peer, server.at);

    const std::string m0 = "command on stream zero", m1 = "and the other stream";
    EXPECT_EQ(send(client.get(), 0, m0.data(), m0.size()), kOk);
    // Two pieces of one message, 7 bytes and the rest. The call returns the total byte count,
    // where plain send returns kOk.
    const ConstBuffer parts[] = {{m1.data(), 7}, {m1.data() + 7, m1.size() - 7}};
    EXPECT_EQ(send_gather(client.get(), 1, parts), static_cast<int>(m1.size()));
    EXPECT_EQ(send(client.get(), 0, "", 0), kOk) << "nothing to send is fine";

    std::string got[2];
    // The streams may become readable in either order and in pieces, so the loop collects into one
    // string per stream until both have reached their full length.
    while (got[0].size() < m0.size() || got[1].size() < m1.size()) {
        ASSERT_EQ(wait(accepted.get(), kAnyStream, kReadable, 5000), 1);
        char buf[64];
        int stream = -1;
        const int n = receive(accepted.get(), &stream, buf, sizeof buf);
        ASSERT_GT(n, 0);
        got[stream].append(buf, n);
    }
    EXPECT_EQ(got[0], m0);
    EXPECT_EQ(got[1], m1);

    // And back, a bigger block on the blocking path.
    const std::vector<uint8_t> block = pattern(300 * 1024, 5);
    // Sending runs on its own thread because a blocking send of 300 KiB may have to wait until the
    // main thread reads.
    std::thread writer(
        [&] { EXPECT_EQ(send(accepted.get(), 0, block.data(), block.size()), kOk); });
    EXPECT_EQ(read_exactly(client.get(), 0, block.size(), 20000), block);
    writer.join();
}

// Covers the calls that would otherwise block: accept, connect, receive and send. Each has to
// report kErrWouldBlock, and wait is what tells the caller when to try again.
TEST(RudpSockets, NonBlockingCallsReturnWouldBlock) {
    Listener server = make_listener();
    ASSERT_EQ(set_option(server.handle.get(), kOptNonBlocking, 1), kOk);
    Endpoint peer;
    EXPECT_EQ(accept(server.handle.get(), &peer), kErrWouldBlock);

    // A peer that never answers holds the hand-shake open: on loopback a real
    // listener may finish it between two calls.
    BoundUdp silent = bound_udp();
    ASSERT_TRUE(silent.socket);
    OwnedSocket waiting(create());
    ASSERT_EQ(set_option(waiting.get(), kOptNonBlocking, 1), kOk);
    // The first call starts the hand-shake and returns at once; the second finds it still running.
    // The wait below then times out with 0, since the socket does not become writable before the
    // hand-shake completes.
    EXPECT_EQ(connect(waiting.get(), silent.at), kErrWouldBlock);
    EXPECT_EQ(connect(waiting.get(), silent.at), kErrConnectInProgress);
    EXPECT_EQ(wait(waiting.get(), 0, kWritable, 50), 0);

    OwnedSocket client(create());
    ASSERT_EQ(set_option(client.get(), kOptNonBlocking, 1), kOk);
    EXPECT_EQ(connect(client.get(), server.at), kErrWouldBlock);
    // Writable is the sign that the hand-shake has finished, which the repeated connect confirms
    // with kErrAlreadyConnected.
    ASSERT_EQ(wait(client.get(), 0, kWritable, 5000), 1);
    EXPECT_EQ(connect(client.get(), server.at), kErrAlreadyConnected);
    // The listener is non-blocking too, so accept is called only once wait reports a connection
    // ready to take.
    ASSERT_EQ(wait(server.handle.get(), kAnyStream, kReadable, 5000), 1);
    OwnedSocket accepted(accept(server.handle.get(), &peer));
    ASSERT_GT(accepted.get(), 0);

    char buf[16];
    int stream = -1;
    // kDontWait applies to this one call; no option has been set on the accepted socket.
    EXPECT_EQ(receive(accepted.get(), &stream, buf, sizeof buf, kDontWait), kErrWouldBlock);
    EXPECT_EQ(wait(accepted.get(), kAnyStream, kReadable, 50), 0);
    // A full queue refuses a non-blocking sender.
    ASSERT_EQ(set_option(client.get(), kOptSendQueueLimit, 1), kOk);
    const std::vector<uint8_t> big(20000, 1);
    int result = kOk;
    // Nobody reads on the accepted side, so the data piles up. The loop offers at most 100 * 20000
    // = 2,000,000 bytes and stops at the first refusal.
    for (int i = 0; i < 100 && result == kOk; ++i) {
        result = send(client.get(), 0, big.data(), big.size());
    }
    EXPECT_EQ(result, kErrWouldBlock);
}

// Checks option validation first, then which calls a listening socket refuses, and last that a
// closed handle is turned down by each call tried on it. The order matters: listen changes the
// socket's state, and close ends it.
TEST(RudpSockets, OptionsAndStaleHandles) {
    OwnedSocket s(create());
    ASSERT_GT(s.get(), 0);
    const int32_t one = 1;
    struct Row {
        int code;
        size_t length;
        int expected;
    };
    // Each row passes the value 1 with its own length. Known codes take a length of 4; lengths 2
    // and 8 and the codes 6 and 99 are refused.
    const Row rows[] = {
        {kOptSendBuffer, 4, kOk},
        {kOptReceiveBuffer, 4, kOk},
        {kOptSendQueueLimit, 4, kOk},
        {kOptUdpReceiveBuffer, 4, kOk},
        {kOptIgnored5, 4, kOk},
        {kOptIgnored11, 4, kOk},
        {kOptIgnored12, 4, kOk},
        {kOptReuseAddress, 4, kOk},
        {kOptReuseBeforeConnect, 4, kOk},
        {kOptNonBlocking, 4, kOk},
        {kOptNonBlocking, 2, kErrBadArgument},
        {kOptSendBuffer, 8, kErrBadArgument},
        {6, 4, kErrBadArgument},
        {99, 4, kErrBadArgument},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(set_option(s.get(), r.code, &one, r.length), r.expected) << "option " << r.code;
    }
    // A limit of 0 is refused, while the table above had 1 accepted for the same option.
    EXPECT_EQ(set_option(s.get(), kOptSendQueueLimit, 0), kErrBadArgument);
    // From here the socket is a listener. A second listen, the reuse option and connect fail
    // because of that state, while receive and send fail for want of a connection.
    EXPECT_EQ(listen(s.get()), kOk);
    EXPECT_EQ(listen(s.get()), kErrWrongState);
    EXPECT_EQ(set_option(s.get(), kOptReuseBeforeConnect, 1), kErrWrongState);
    EXPECT_EQ(connect(s.get(), {platform::net::kLoopback, 9}), kErrWrongState);
    char buf[4];
    int stream;
    EXPECT_EQ(receive(s.get(), &stream, buf, sizeof buf), kErrNotConnected);
    EXPECT_EQ(send(s.get(), 0, "x", 1), kErrNotConnected);

    // Taken out of the OwnedSocket so that the number can be used after the close without the
    // destructor closing it again.
    const Handle stale = s.release();
    ASSERT_EQ(close(stale), kOk);
    EXPECT_EQ(close(stale), kErrNotSocket);
    EXPECT_EQ(send(stale, 0, "x", 1), kErrNotSocket);
    EXPECT_EQ(receive(stale, &stream, buf, sizeof buf), kErrNotSocket);
    EXPECT_EQ(wait(stale, 0, kReadable, 0), kErrNotSocket);
    EXPECT_EQ(set_option(stale, kOptNonBlocking, 1), kErrNotSocket);
    Endpoint p;
    EXPECT_EQ(peer_address(stale, &p), kErrNotSocket);
    // Values that are not handles get the same answer as a handle that has been closed.
    EXPECT_EQ(close(kNoSocket), kErrNotSocket);
    EXPECT_EQ(close(-5), kErrNotSocket);
}

// UDP datagrams this network namespace received for a port nobody had open
// ("NoPorts" of /proc/net/snmp); on loopback each one is answered with an
// ICMP "port unreachable". -1 when the count cannot be read.
int64_t udp_datagrams_to_closed_ports() {
    // The file holds two lines per protocol, first the column names and then the values, so lines
    // are read in pairs.
    std::ifstream snmp("/proc/self/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        // Position 0 makes this a prefix test, and the blank after the colon keeps "UdpLite:"
        // lines out.
        if (names.rfind("Udp: ", 0) != 0) continue;
        std::istringstream name_words(names), value_words(values);
        std::string name, value;
        // Both lines start with the protocol word, so stepping through them together keeps each
        // name beside its value.
        while (name_words >> name && value_words >> value) {
            if (name == "NoPorts") return std::stoll(value);
        }
    }
    return -1;
}

// Starts a connect to a closed port, waits until the kernel has counted a refusal, then opens a
// listener there and expects the same connect call to succeed.
TEST(RudpSockets, ConnectionRefusedOnTheUdpSocketDoesNotEndIt) {
    // A port nobody listens on: the first requests draw ICMP "port
    // unreachable", which the connected UDP socket reports as ECONNREFUSED.
    auto probe = bound_udp();
    // Binding and closing a socket yields a port number that was free a moment ago. Another
    // program could take it before the listener does, which the `listening` check reports.
    const Endpoint target = probe.at;
    probe.socket.close();
    // The counter covers the whole network namespace, so only its growth from this reading is of
    // use.
    const int64_t refused_before = udp_datagrams_to_closed_ports();
    ASSERT_GE(refused_before, 0) << "no UDP counters in /proc/self/net/snmp";
    OwnedSocket client(create());
    std::atomic<int> result{1};
    std::thread connector([&] { result = connect(client.get(), target); });
    // Once a request has been refused, a listener appears on that port; the
    // connect's next try must still go out from the same socket and succeed.
    // (Another program refused at the same moment could end this wait
    // early; the test then only shows a plain connect.)
    const bool refused =
        test_support::wait_until([&] { return udp_datagrams_to_closed_ports() > refused_before; });
    Listener late = make_listener(target.port);
    // Kept as a flag and asserted after the join: a failing ASSERT returns from the test, and
    // destroying a thread that is still joinable would terminate the process.
    const bool listening = late.handle.get() > 0;
    connector.join();
    ASSERT_TRUE(refused) << "no request reached the closed port";
    ASSERT_TRUE(listening) << "port taken meanwhile";
    EXPECT_EQ(result.load(), kOk);
    Endpoint peer;
    OwnedSocket accepted(accept(late.handle.get(), &peer));
    ASSERT_GT(accepted.get(), 0);
    // The transfer shows that the connection is usable after the refusal, not merely reported as
    // connected.
    EXPECT_EQ(send(client.get(), 0, "alive", 5), kOk);
    EXPECT_EQ(read_exactly(accepted.get(), 0, 5, 5000),
              (std::vector<uint8_t>{'a', 'l', 'i', 'v', 'e'}));
}

// Runs a listener that does not read its own UDP socket. A reader thread polls the descriptor,
// hands transport datagrams over through deliver and counts the others.
TEST(RudpSockets, CallerFedSocketSharesItsUdpSocketWithAnotherProtocol) {
    // The owner reads the UDP socket itself: transport datagrams (bit 7 of
    // the first byte) go to the transport, the rest is its own protocol.
    auto shared = bound_udp();
    // Non-blocking, so a receive that finds nothing after the poll returns to the loop and does
    // not hang the reader.
    platform::net::set_nonblocking(shared.socket, true);
    // The transport is given only the descriptor number; `shared` still owns and closes it, as the
    // last check confirms.
    const Handle listener = create_fed(shared.socket.fd());
    ASSERT_GT(listener, 0);
    ASSERT_EQ(listen(listener), kOk);
    std::atomic<bool> stop{false};
    std::atomic<int> other_protocol{0};
    std::thread reader([&] {
        uint8_t buf[2048];
        while (!stop) {
            // The 20 ms timeout lets the loop notice `stop` even when no datagrams arrive.
            if (platform::net::poll_readable(shared.socket.fd(), 20) <= 0) continue;
            Endpoint from;
            const ssize_t n = platform::net::recv_from(shared.socket, buf, sizeof buf, &from);
            if (n <= 0) continue;
            // The transport's header begins with 0x80, so bit 7 is set. The hello below begins
            // with 0x01 and takes the other branch.
            if (buf[0] & 0x80) {
                deliver(listener, {buf, static_cast<size_t>(n)}, from);
            } else {
                ++other_protocol;
            }
        }
    });
    OwnedSocket client(create());
    ASSERT_EQ(connect(client.get(), shared.at), kOk);
    Endpoint peer;
    OwnedSocket accepted(accept(listener, &peer));
    ASSERT_GT(accepted.get(), 0);
    // A plain datagram of the other protocol from the client's side.
    auto plain = bound_udp();
    const uint8_t hello[] = {0x01, 0x23, 0x45, 0x67};
    platform::net::send_to(plain.socket, hello, sizeof hello, shared.at);
    const std::vector<uint8_t> data = pattern(100 * 1024, 9);
    EXPECT_EQ(send(client.get(), 1, data.data(), data.size()), kOk);
    EXPECT_EQ(read_exactly(accepted.get(), 1, data.size(), 20000), data);
    EXPECT_EQ(send(accepted.get(), 0, "back", 4), kOk);
    EXPECT_EQ(read_exactly(client.get(), 0, 4, 5000), (std::vector<uint8_t>{'b', 'a', 'c', 'k'}));
    // The hello went into the shared socket's queue ahead of the data, and one thread reads that
    // queue in order. Once the data has come through, the hello has therefore been counted.
    EXPECT_EQ(other_protocol.load(), 1);
    // The reader is still running during both closes, so datagrams sent while closing can still be
    // handed over. It is stopped and joined only afterwards.
    accepted.reset();
    EXPECT_EQ(close(listener), kOk);
    stop = true;
    reader.join();
    EXPECT_TRUE(shared.socket.valid()) << "the owner's descriptor stays its own";
}

// wait_many rewrites the lists it is given, leaving only the ready entries, and returns how many
// are ready across sockets and plain descriptors together.
TEST(RudpSockets, WaitManyCompactsToTheReadyEntries) {
    Listener server = make_listener();
    OwnedSocket client(create());
    ASSERT_EQ(connect(client.get(), server.at), kOk);
    Endpoint peer;
    OwnedSocket accepted(accept(server.handle.get(), &peer));
    ASSERT_GT(accepted.get(), 0);
    auto plain = bound_udp();

    std::vector<WaitItem> items = {{accepted.get(), kAnyStream, kReadable, 0},
                                   {client.get(), kAnyStream, kReadable, 0}};
    std::vector<int> reads = {plain.socket.fd()};
    // Nothing has been sent, so the call times out with 0, and both lists come back empty.
    EXPECT_EQ(wait_many(&items, &reads, nullptr, nullptr, 50), 0);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(reads.empty());

    ASSERT_EQ(send(client.get(), 1, "ping", 4), kOk);
    // Both lists were emptied by the call before, so they have to be filled again.
    items = {{accepted.get(), kAnyStream, kReadable, 0}, {client.get(), kAnyStream, kReadable, 0}};
    reads = {plain.socket.fd()};
    std::vector<int> writes;
    // Only the accepted socket has data. The client's entry and the idle descriptor are removed,
    // and the count is 1.
    ASSERT_EQ(wait_many(&items, &reads, &writes, nullptr, 5000), 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].socket, accepted.get());
    EXPECT_EQ(items[0].ready, kReadable);
    EXPECT_TRUE(reads.empty());

    const uint8_t b = 0x7F;
    // The plain socket sends a byte to itself, which makes its descriptor readable.
    platform::net::send_to(plain.socket, &b, 1, plain.at);
    items = {{client.get(), 0, kWritable, 0}};
    reads = {plain.socket.fd()};
    // One writable transport socket and one readable descriptor add up to 2.
    EXPECT_EQ(wait_many(&items, &reads, nullptr, nullptr, 5000), 2);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(reads.size(), 1u);

    // One unknown handle fails the whole call with an error; it is not just dropped from the list.
    std::vector<WaitItem> stale = {{12345678, kAnyStream, kReadable, 0}};
    EXPECT_EQ(wait_many(&stale, nullptr, nullptr, nullptr, 10), kErrNotSocket);
}

// Closing straight after a send must not cut off queued data. The reader gets the full 100 KiB
// first and only then sees the end.
TEST(RudpSockets, CloseRightAfterSendStillDeliversEverything) {
    Listener server = make_listener();
    OwnedSocket client(create());
    ASSERT_EQ(connect(client.get(), server.at), kOk);
    Endpoint peer;
    OwnedSocket accepted(accept(server.handle.get(), &peer));
    ASSERT_GT(accepted.get(), 0);
    const std::vector<uint8_t> data = pattern(100 * 1024, 12);
    ASSERT_EQ(send(client.get(), 0, data.data(), data.size()), kOk);
    // The handle is released first, so this is its only close.
    ASSERT_EQ(close(client.release()), kOk);
    EXPECT_EQ(read_exactly(accepted.get(), 0, data.size(), 10000), data);
    char buf[8];
    int stream;
    // A return of 0 marks the end of the stream, as distinct from the negative error codes.
    // Sending towards the closed peer, in contrast, is an error.
    EXPECT_EQ(receive(accepted.get(), &stream, buf, sizeof buf), 0) << "then the end of the stream";
    EXPECT_EQ(send(accepted.get(), 0, "late", 4), kErrClosedByPeer);
}

// An accepted connection must outlive the listener it came from, so the listener is closed first
// and data is sent afterwards.
TEST(RudpSockets, ListenerCloseLeavesAcceptedConnectionsWorking) {
    Listener server = make_listener();
    OwnedSocket client(create());
    ASSERT_EQ(connect(client.get(), server.at), kOk);
    Endpoint peer;
    OwnedSocket accepted(accept(server.handle.get(), &peer));
    ASSERT_GT(accepted.get(), 0);
    server.handle.reset();
    EXPECT_EQ(send(client.get(), 0, "still", 5), kOk);
    EXPECT_EQ(read_exactly(accepted.get(), 0, 5, 5000),
              (std::vector<uint8_t>{'s', 't', 'i', 'l', 'l'}));
}

// Death-test style: runs in a child process so the limit and the failed start
// stay there.
TEST(RudpSocketsDeathTest, FailedStartReturnsAnErrorAndCanBeRetried) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child exits with 0 only if both calls fail under the limit and both work once it is
    // lifted. dup returns the lowest free number: with 0 to 4 open it gives 5, and a limit of 5
    // then permits only 0 to 4, all taken. `::close` is the system call, while plain `close`
    // further down is the transport's own.
    EXPECT_EXIT(
        {
            // The sanitizer's type checks read /proc the first time they see a
            // type; let them see the runtime's types while that still works.
            { Runtime warm_up; }
            // No descriptor may be opened, so the worker's wake-up cannot be
            // made.
            const int lowest_free = dup(0);
            ::close(lowest_free);
            rlimit old{};
            getrlimit(RLIMIT_NOFILE, &old);
            rlimit tight = old;
            tight.rlim_cur = static_cast<rlim_t>(lowest_free);
            setrlimit(RLIMIT_NOFILE, &tight);
            const int first = initialise();
            const Handle none = create();
            setrlimit(RLIMIT_NOFILE, &old);
            const int second = initialise();
            const Handle h = create();
            const bool ok = first == kErrSystem && none == kErrSystem && second == kOk && h > 0 &&
                            close(h) == kOk;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace halvex::rudp
