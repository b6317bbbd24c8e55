// The impairment relay on loopback: UDP with per-client mappings and counted
// impairments, TCP byte streams with half-close, and the program's own ending.
#include "tools/netlab/relay.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "tests/support/wait.h"
#include "tools/netlab/process.h"
#include "tools/netlab/relay_options.h"

namespace netlab {
namespace {

namespace net = platform::net;
using test_support::wait_until;

// How long a test waits for the relay to have done what it was given.
constexpr uint32_t kWaitMs = 10000;
// How long a TCP echo through the relay may take.
constexpr uint32_t kStreamMs = 20000;

// Asks for 4 MiB of buffer in each direction, so that bursts wait in the socket rather than being
// dropped by the kernel and mistaken for relay losses. Port 0 takes any free port, which the
// caller reads back from the socket.
net::Socket bound_udp(uint16_t port = 0) {
    net::Socket s = net::udp_socket();
    net::set_buffer_sizes(s, 4 << 20, 4 << 20);
    net::bind_to(s, {net::kLoopback, port});
    return s;
}

// Echoes every datagram to its sender and counts them; stops with its owner.
class UdpEcho {
public:
    UdpEcho() : socket_(bound_udp()), thread_([this] { run(); }) {}
    ~UdpEcho() {
        // The flag is set before the join, and the join comes before any member is destroyed. The
        // thread uses the socket until it ends, and destroying a thread still joinable would
        // terminate the program.
        stop_ = true;
        thread_.join();
    }
    net::Endpoint endpoint() const { return *net::local_endpoint(socket_); }
    uint64_t received() const { return received_; }

private:
    void run() {
        std::vector<uint8_t> buf(65536);
        while (!stop_) {
            // The 20 ms limit is what lets the loop notice the stop flag, and so bounds how long
            // the destructor waits.
            if (net::poll_readable(socket_.fd(), 20) <= 0) continue;
            net::Endpoint from;
            ssize_t n = net::recv_from(socket_, buf.data(), buf.size(), &from);
            if (n < 0) continue;
            // Counted before the echo is sent, so the count is never behind the replies a client
            // has already seen.
            received_++;
            net::send_to(socket_, buf.data(), static_cast<size_t>(n), from);
        }
    }

    // Members are initialised in this order. The thread has to stay last, because run() uses the
    // socket and both atomics as soon as it starts.
    net::Socket socket_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> received_{0};
    std::thread thread_;
};

// Accepts one connection, echoes everything until the client's end of
// stream, then closes its side.
class TcpEcho {
public:
    TcpEcho() {
        listener_ = net::tcp_socket();
        net::set_reuse(listener_, false);
        net::bind_to(listener_, {net::kLoopback, 0});
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor returns, even if the thread has not yet reached its accept.
        net::listen_on(listener_, 4);
        thread_ = std::thread([this] { run(); });
    }
    // There is no stop flag: the join returns once the client has closed, the connection has
    // failed or a time limit has run out. Without any client that is the 10 seconds of the accept.
    ~TcpEcho() { thread_.join(); }
    net::Endpoint endpoint() const { return *net::local_endpoint(listener_); }

private:
    void run() {
        net::Endpoint from;
        net::Socket conn = net::accept_with_timeout(listener_, 10000, &from);
        if (!conn) return;
        std::vector<uint8_t> buf(65536);
        // Echoes until the client closes or the connection fails.
        wait_until(
            [&] {
                // Takes all that is readable now. True ends the wait, on end of stream (0) as well
                // as on an error, and false asks wait_until to try again. When run() returns, the
                // connection closes and the client sees the end of the stream.
                while (net::poll_readable(conn.fd(), 0) > 0) {
                    const ssize_t n = net::recv_some(conn, buf.data(), buf.size());
                    if (n <= 0) return true;
                    if (net::send_all(conn, buf.data(), static_cast<size_t>(n), 10000) < 0)
                        return true;
                }
                return false;
            },
            kStreamMs);
    }

    net::Socket listener_;
    std::thread thread_;
};

// Puts the number into the first four bytes, highest byte first, and leaves the rest as filler:
// 258 starts 00 00 01 02. number_of() reads it back and has to keep the same order.
std::vector<uint8_t> numbered(uint32_t n) {
    std::vector<uint8_t> d(32, 0xAB);
    for (int i = 0; i < 4; ++i)
        d[i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    return d;
}

// The casts come before the shifts because a byte promoted to int could be shifted into the sign
// bit.
uint32_t number_of(const uint8_t* d) {
    return (uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
}

struct UdpCase {
    const char* name;
    double loss, duplicate, reorder;
};

void PrintTo(const UdpCase& c, std::ostream* os) {
    *os << c.name;
}

class UdpRelayStats : public ::testing::TestWithParam<UdpCase> {};

// Thousands of datagrams through the relay: its counters follow the asked
// probabilities (fixed seed) and agree with what the far end received.
TEST_P(UdpRelayStats, CountersHoldAndMatchWhatArrives) {
    const UdpCase& c = GetParam();
    UdpEcho echo;
    RelayConfig config;
    config.target = echo.endpoint();
    config.seed = 99;
    // Only the way up is impaired. The way down then works as a faithful witness, and what reaches
    // the client can be compared with the up counters.
    config.up.loss = c.loss;
    config.up.duplicate = c.duplicate;
    config.up.reorder = c.reorder;
    std::string error;
    auto relay = Relay::start(config, &error);
    ASSERT_TRUE(relay) << error;

    net::Socket client = bound_udp();
    // The drain loop ends when a receive fails for lack of data, so the socket must not block.
    net::set_nonblocking(client, true);
    const uint32_t n = 3000;
    std::map<uint32_t, int> seen;
    uint64_t arrivals = 0, late_first = 0;
    uint32_t highest = 0;
    auto drain = [&] {
        uint8_t buf[64];
        net::Endpoint from;
        while (net::recv_from(client, buf, sizeof buf, &from) >= 4) {
            uint32_t k = number_of(buf);
            arrivals++;
            // arrivals already includes this datagram, so the test for more than one skips the
            // very first, which has nothing before it. Order 0, 2, 1 counts one late arrival, as 1
            // comes after 2.
            if (seen[k]++ == 0 && arrivals > 1 && k < highest) late_first++;
            highest = std::max(highest, k);
        }
    };
    // In bursts the relay has read whole, so no datagram is lost in a
    // socket buffer on the way and every loss is the relay's own.
    for (uint32_t sent = 0; sent < n;) {
        for (uint32_t b = 0; b < 100 && sent < n; ++b, ++sent) {
            auto d = numbered(sent);
            net::send_to(client, d.data(), d.size(), relay->local_endpoint());
        }
        // The next burst starts only after the relay has read this one. At 100 datagrams of 32
        // bytes, no more than 3200 bytes of payload wait in its socket.
        ASSERT_TRUE(wait_until([&] { return relay->counters().up.received == sent; }, kWaitMs));
        drain();
    }
    ASSERT_TRUE(wait_until(
        [&] {
            // The condition follows the datagrams round the whole loop: out of the relay, into the
            // echo, back into the relay and on to the client. If any link were left out, datagrams
            // still held or on their way would upset the exact comparisons below. The last term
            // rules out the state where all counts are zero.
            drain();
            auto k = relay->counters();
            return k.up.delivered == k.up.received - k.up.dropped + k.up.duplicated &&
                   echo.received() == k.up.delivered && arrivals == k.down.delivered &&
                   k.down.received == echo.received() && relay->counters().up.delivered > 0;
        },
        kWaitMs))
        << format_counters(relay->counters());
    // Stopped before the copy is taken, so that the checks below all work on final numbers.
    relay->stop();
    const RelayCounters k = relay->counters();

    EXPECT_EQ(k.sessions, 1u);
    EXPECT_EQ(k.send_errors, 0u);
    EXPECT_EQ(k.up.overflow, 0u);
    // Accepts six standard deviations and one more: 3000 trials at 0.1 give a mean of 300, a
    // deviation of about 16.4 and so a margin of nearly 100.
    auto near = [](uint64_t observed, double trials, double p) {
        double sd = std::sqrt(trials * p * (1 - p));
        return std::abs(static_cast<double>(observed) - trials * p) <= 6 * sd + 1;
    };
    EXPECT_TRUE(near(k.up.dropped, n, c.loss)) << k.up.dropped;
    const double accepted = n - static_cast<double>(k.up.dropped);
    EXPECT_TRUE(near(k.up.duplicated, accepted, c.duplicate)) << k.up.duplicated;
    EXPECT_TRUE(near(k.up.reordered, accepted, c.reorder / (1 + c.reorder))) << k.up.reordered;
    // The down path was not impaired: the client saw exactly what arrived.
    EXPECT_EQ(seen.size(), n - k.up.dropped);
    // Arrivals beyond the first of each number are the copies the relay made on the way up.
    EXPECT_EQ(arrivals - seen.size(), k.up.duplicated);
    if (c.duplicate == 0) {
        EXPECT_EQ(late_first, k.up.reordered);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UdpRelayStats,
                         ::testing::Values(UdpCase{"loss", 0.1, 0, 0},
                                           UdpCase{"duplicate", 0, 0.05, 0},
                                           UdpCase{"reorder", 0, 0, 0.05},
                                           UdpCase{"everything", 0.05, 0.05, 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UdpRelay, EachClientGetsItsOwnReplies) {
    UdpEcho echo;
    RelayConfig config;
    config.target = echo.endpoint();
    // The delay can keep replies for both clients in the relay at the same time, which is when a
    // mix-up between mappings would show.
    config.down.delay_ms = 5;
    std::string error;
    auto relay = Relay::start(config, &error);
    ASSERT_TRUE(relay) << error;

    net::Socket a = bound_udp(), b = bound_udp();
    for (int round = 0; round < 5; ++round) {
        net::send_to(a, "from-a", 6, relay->local_endpoint());
        net::send_to(b, "from-b", 6, relay->local_endpoint());
        for (auto* s : {&a, &b}) {
            char buf[16] = {};
            net::Endpoint from;
            ASSERT_EQ(net::poll_readable(s->fd(), 5000), 1);
            ASSERT_EQ(net::recv_from(*s, buf, sizeof buf, &from), 6);
            EXPECT_EQ(std::string(buf, 6), s == &a ? "from-a" : "from-b");
            // A reply has to come from the endpoint the client sent to, not from the echo server
            // behind it.
            EXPECT_EQ(from, relay->local_endpoint());
        }
    }
    // Ten datagrams from two sources make two sessions: a mapping belongs to a client and is
    // reused in later rounds.
    EXPECT_EQ(relay->counters().sessions, 2u);
}

TEST(TcpRelay, DelaysTheStreamButDeliversEveryByteInOrderAndPassesTheClose) {
    TcpEcho echo;
    RelayConfig config;
    config.protocol = RelayProtocol::kTcp;
    config.target = echo.endpoint();
    config.up.delay_ms = 5;
    config.up.jitter_ms = 5;
    config.down.delay_ms = 3;
    config.down.loss = 0.5;  // has no effect on a stream
    std::string error;
    auto relay = Relay::start(config, &error);
    ASSERT_TRUE(relay) << error;

    net::Socket s = net::tcp_socket();
    ASSERT_EQ(net::connect_with_timeout(s, relay->local_endpoint(), 5000), 0);
    std::vector<uint8_t> payload(512 * 1024);
    // Pseudo-random content makes a lost, repeated or swapped block visible in the comparison,
    // which a constant fill would hide. The fixed seed keeps it the same in every run.
    std::mt19937 gen(5);
    for (auto& b : payload)
        b = static_cast<uint8_t>(gen());

    std::vector<uint8_t> back;
    // Writing needs its own thread. The echo sends back while it reads, so if nobody took the
    // replies, the buffers along the path could fill up and the writer would stall.
    std::thread writer([&] {
        net::send_all(s, payload.data(), payload.size(), 20000);
        // Closes only the sending direction: the echo sees the end of the stream while the client
        // can still read what is on its way back.
        shutdown(s.fd(), SHUT_WR);
    });
    std::vector<uint8_t> buf(65536);
    bool closed = false;
    wait_until(
        [&] {
            while (net::poll_readable(s.fd(), 0) > 0) {
                const ssize_t n = net::recv_some(s, buf.data(), buf.size());
                if (n <= 0) {
                    // Only 0 is an orderly close. An error ends the loop too, but leaves closed
                    // false, so the check below fails.
                    closed = n == 0;
                    return true;
                }
                back.insert(back.end(), buf.begin(), buf.begin() + n);
            }
            return false;
        },
        kStreamMs);
    // Joined before any check that could leave the function, because destroying a running thread
    // would terminate the program. The thread also reads the payload by reference.
    writer.join();
    EXPECT_TRUE(closed) << "the echo's close did not come through";
    EXPECT_TRUE(back == payload) << back.size() << " bytes came back";
    // The client may hold the last bytes before the relay's counter shows them, so the counter is
    // waited for rather than read once.
    ASSERT_TRUE(wait_until([&] { return relay->counters().down.delivered_bytes == payload.size(); },
                           kWaitMs));
    RelayCounters k = relay->counters();
    EXPECT_EQ(k.up.received_bytes, payload.size());
    EXPECT_EQ(k.up.delivered_bytes, payload.size());
    EXPECT_EQ(k.down.dropped, 0u);
    EXPECT_EQ(k.sessions, 1u);
}

TEST(TcpRelay, ClosesTheClientWhenTheTargetIsUnreachable) {
    // A port that was free a moment ago: nothing listens there.
    net::Endpoint nowhere;
    {
        // Binding to port 0 yields a free port, and the end of the block closes the socket again,
        // so a connect to it is refused.
        net::Socket probe = net::tcp_socket();
        net::bind_to(probe, {net::kLoopback, 0});
        nowhere = *net::local_endpoint(probe);
    }
    RelayConfig config;
    config.protocol = RelayProtocol::kTcp;
    config.target = nowhere;
    std::string error;
    auto relay = Relay::start(config, &error);
    ASSERT_TRUE(relay) << error;
    net::Socket s = net::tcp_socket();
    // The client's connect succeeds although the target is dead, since the relay itself accepts
    // it. The failure shows only afterwards, as a close.
    ASSERT_EQ(net::connect_with_timeout(s, relay->local_endpoint(), 5000), 0);
    ASSERT_EQ(net::poll_readable(s.fd(), 10000), 1);
    char c;
    // Readable also stands for a close or a reset: recv then gives 0 or -1. Both are fine here,
    // and only a byte of data would be wrong.
    EXPECT_LE(recv(s.fd(), &c, 1, 0), 0);
    EXPECT_TRUE(wait_until([&] { return relay->counters().connect_failures == 1; }, kWaitMs));
}

struct ArgsCase {
    std::vector<std::string> args;
    bool ok;
};

void PrintTo(const ArgsCase& c, std::ostream* os) {
    // The rows have no names, so a failure prints the whole command line to show which one it was.
    for (auto& a : c.args)
        *os << a << ' ';
}

class RelayArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(RelayArgs, AreCheckedWhole) {
    RelayOptions options;
    std::string error;
    EXPECT_EQ(parse_relay_args(GetParam().args, &options, &error), GetParam().ok) << error;
}

// Each refused row breaks one thing in an otherwise valid command line. The accepted ones touch
// the edges, with probabilities of exactly 0 and 1. "nan" is listed because it compares false with
// every bound, so a plain range test could let it through, and "5x" because a number parser may
// stop at the x and report 5.
INSTANTIATE_TEST_SUITE_P(
    Table, RelayArgs,
    ::testing::Values(
        ArgsCase{{"--udp", "--target", "127.0.0.1:9"}, true},
        ArgsCase{{"--tcp", "--target", "127.0.0.1:9", "--delay-ms", "10", "--up-jitter-ms", "3",
                  "--down-rate-kbps", "800", "--max-seconds", "5", "--seed", "7"},
                 true},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--loss", "0.25", "--dup", "0", "--reorder",
                  "1", "--listen", "127.0.0.2:0"},
                 true},
        ArgsCase{{"--target", "127.0.0.1:9"}, false},           // no protocol
        ArgsCase{{"--udp"}, false},                             // no target
        ArgsCase{{"--udp", "--target", "127.0.0.1:0"}, false},  // no target port
        ArgsCase{{"--udp", "--target", "localhost:9"}, false},  // not an address
        ArgsCase{{"--udp", "--target", "127.0.0.1:70000"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--loss", "1.5"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--loss", "-0.1"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--loss", "nan"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--delay-ms", "-5"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--delay-ms", "5x"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--max-seconds", "0"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--max-seconds", "86401"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--sideways-ms", "5"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--up-seed", "5"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "--delay-ms"}, false},
        ArgsCase{{"--udp", "--target", "127.0.0.1:9", "stray"}, false}));

// The environment variable names the directory of the built programs. Without it the current
// directory is used.
std::string bin_path(const char* name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

// A file that can't be opened yields an empty string, so a test may poll for output before the
// program has created it.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RelayProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char dir_template[] = "/tmp/netlab-relay-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
        out_ = dir_ + "/out.txt";
    }
    void TearDown() override {
        // The file goes first because rmdir removes only an empty directory.
        unlink(out_.c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_, out_;
};

TEST_F(RelayProgram, EndsByItselfAndPrintsItsCounters) {
    std::string error;
    auto p = Process::spawn(
        {bin_path("netlab-relay"), "--udp", "--target", "127.0.0.1:9", "--max-seconds", "1"},
        {{}, out_}, &error);
    ASSERT_TRUE(p) << error;
    auto code = p->wait_exit(15000);
    ASSERT_TRUE(code) << "still running";
    EXPECT_EQ(*code, 0);
    std::string out = read_file(out_);
    EXPECT_NE(out.find("LISTEN=127.0.0.1:"), std::string::npos) << out;
    // Nothing is sent to this relay, so the count must be 0. The newline in the search text makes
    // the match cover the whole value.
    EXPECT_NE(out.find("UP_RECEIVED=0\n"), std::string::npos) << out;
}

TEST_F(RelayProgram, RelaysUntilStoppedAndCountsWhatItRelayed) {
    UdpEcho echo;
    std::string error;
    auto p = Process::spawn({bin_path("netlab-relay"), "--udp", "--target",
                             echo.endpoint().to_string(), "--max-seconds", "60", "--delay-ms", "2"},
                            {{}, out_}, &error);
    ASSERT_TRUE(p) << error;
    std::optional<net::Endpoint> listen;
    // The program picks its own port, and the line it prints is how the test learns which.
    ASSERT_TRUE(wait_until(
        [&] {
            std::string out = read_file(out_);
            auto at = out.find("LISTEN=127.0.0.1:");
            auto end = out.find('\n', at);
            // The newline is required because the file may be read while it is being written:
            // without it "4012" could be taken for the port 40123.
            if (at == std::string::npos || end == std::string::npos) return false;
            listen =
                net::Endpoint{net::kLoopback,
                              static_cast<uint16_t>(std::stoi(out.substr(at + 17, end - at - 17)))};
            return true;
        },
        kWaitMs));
    net::Socket client = bound_udp();
    net::send_to(client, "ping", 4, *listen);
    // Waiting for the reply before stopping makes sure that the datagram has passed in both
    // directions, so each counter has its 1 when the program prints them.
    ASSERT_EQ(net::poll_readable(client.fd(), 5000), 1);
    char buf[8];
    net::Endpoint from;
    EXPECT_EQ(net::recv_from(client, buf, sizeof buf, &from), 4);
    EXPECT_EQ(p->stop(), 0);  // SIGTERM is a normal end
    std::string out = read_file(out_);
    EXPECT_NE(out.find("UP_DELIVERED=1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("DOWN_DELIVERED=1\n"), std::string::npos) << out;
}

TEST_F(RelayProgram, RefusesBadArguments) {
    auto r = run_command(
        {bin_path("netlab-relay"), "--udp", "--target", "127.0.0.1:9", "--loss", "2"}, 10000);
    // The code 2 sets refused arguments apart from a normal end, which is 0, and the output has to
    // name the option at fault.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("--loss"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace netlab
