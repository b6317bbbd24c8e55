// Goodput and latency of the reliable-UDP transport next to plain TCP, both
// through the impairment relay on loopback, for each loss rate and round
// trip. The relay cannot drop bytes of a TCP stream it relays in user space,
// so TCP sees the delay only: its rows are the loss-free reference.
//
//   halvex_rudp_bench [--quick]
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "halvex/rudp/rudp.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "tools/netlab/relay.h"

namespace {

namespace rudp = halvex::rudp;
using platform::net::Endpoint;
using Clock = std::chrono::steady_clock;

// The latency readers cut the byte stream back into messages by this size, so both writers must
// send exactly this much each time.
constexpr size_t kMessageBytes = 1024;
constexpr int32_t kLinkReceiveBuffer = 512 * 1024;

// In 64 KiB chunks the defaults come to 64 sends for reliable UDP and 512 for TCP. At 20 ms apart,
// 150 messages take about 3 seconds.
struct Settings {
    size_t rudp_bytes = 4 << 20;
    size_t tcp_bytes = 32 << 20;
    // Caps the reading side of a goodput run. A slow transfer is cut here and its rate worked out
    // from what arrived.
    double max_transfer_s = 10.0;
    int messages = 150;
    int message_gap_ms = 20;
};

struct Result {
    double goodput_kbs = 0;  // KiB/s
    double p50_ms = 0;
    double p99_ms = 0;
    // False when the byte or message goal was not met, or when the pair could not be set up. On a
    // goodput figure main prints it as a star.
    bool complete = true;
};

// Writer and reader share one process and one steady clock, so the difference of two stamps is the
// one-way delay with no clocks to align.
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Sorts its own copy, and leaves the zeros in place when there is nothing to sort. Of 150 values
// the median is index 75 and p99 index 148; of 50 values p99 is index 49, the largest.
void percentiles(std::vector<double> v, Result& r) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    r.p50_ms = v[v.size() / 2];
    r.p99_ms = v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// Returns null after printing the reason when the relay does not start.
std::unique_ptr<netlab::Relay> start_relay(netlab::RelayProtocol protocol, Endpoint target,
                                           uint32_t rtt_ms, double loss) {
    netlab::RelayConfig c;
    c.protocol = protocol;
    c.target = target;
    netlab::Impairment i;
    // Each direction gets half the round trip: 20 ms becomes 10 ms up and 10 ms down. The loss
    // rate is not halved but applies to each direction, so on UDP acknowledgements can be lost as
    // well as data.
    i.delay_ms = rtt_ms / 2;
    i.loss = loss;
    c.up = i;
    c.down = i;
    // The same seed for each relay, so the rows do not differ by their seed.
    c.seed = 42;
    std::string error;
    auto relay = netlab::Relay::start(c, &error);
    if (!relay) std::fprintf(stderr, "relay: %s\n", error.c_str());
    return relay;
}

// --- reliable UDP ---

struct RudpPair {
    // Members are destroyed in reverse order of declaration: the relay goes first, then the
    // server, the client and the listener.
    rudp::OwnedSocket listener;
    rudp::OwnedSocket client;
    rudp::OwnedSocket server;
    std::unique_ptr<netlab::Relay> relay;
};

// Builds listener, relay and client in that order, since each needs the address of the one before.
// False means some step failed; p then holds whatever was made so far and releases it itself.
bool rudp_pair(RudpPair& p, uint32_t rtt_ms, double loss) {
    platform::net::Socket udp = platform::net::udp_socket();
    if (platform::net::bind_to(udp, {platform::net::kLoopback, 0}) < 0) return false;
    // Binding to port 0 lets the system choose the port. It has to be read here, because the next
    // line moves the socket into the transport.
    const Endpoint at = *platform::net::local_endpoint(udp);
    p.listener = rudp::OwnedSocket(rudp::create_wrapping(std::move(udp)));
    if (rudp::listen(p.listener.get()) != rudp::kOk) return false;
    p.relay = start_relay(netlab::RelayProtocol::kUdp, at, rtt_ms, loss);
    if (!p.relay) return false;
    p.client = rudp::OwnedSocket(rudp::create());
    // The client connects to the relay and not to the listener, which is what puts the delay and
    // loss on its traffic.
    if (rudp::connect(p.client.get(), p.relay->local_endpoint()) != rudp::kOk) return false;
    Endpoint peer;
    // Connect and accept run one after the other on this thread, so connect has to finish without
    // an accept already waiting.
    p.server = rudp::OwnedSocket(rudp::accept(p.listener.get(), &peer));
    // As the link set-up does for a punched link.
    rudp::set_option(p.client.get(), rudp::kOptUdpReceiveBuffer, kLinkReceiveBuffer);
    rudp::set_option(p.server.get(), rudp::kOptUdpReceiveBuffer, kLinkReceiveBuffer);
    return p.server.get() > 0;
}

// A writer thread pushes chunks into the client while this thread drains the server, until the
// goal is reached or the time limit passes. Both ends must run at once, or full buffers would
// stall the transfer.
Result rudp_goodput(uint32_t rtt_ms, double loss, const Settings& s) {
    Result r;
    RudpPair p;
    if (!rudp_pair(p, rtt_ms, loss)) return {0, 0, 0, false};
    std::vector<uint8_t> chunk(64 * 1024, 0xA5);
    const auto start = Clock::now();
    const auto give_up = start + std::chrono::duration<double>(s.max_transfer_s);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        size_t sent = 0;
        while (sent < s.rudp_bytes && !stop) {
            // The 100 ms limit on the wait brings the loop back to look at stop, even when the
            // link never becomes writable.
            if (rudp::wait(p.client.get(), 0, rudp::kWritable, 100) != 1) continue;
            if (rudp::send(p.client.get(), 0, chunk.data(), chunk.size()) != rudp::kOk) break;
            sent += chunk.size();
        }
    });
    size_t got = 0;
    std::vector<uint8_t> buf(64 * 1024);
    while (got < s.rudp_bytes && Clock::now() < give_up) {
        // Also bounded, so the deadline is noticed within about 100 ms when nothing arrives.
        if (rudp::wait(p.server.get(), 0, rudp::kReadable, 100) != 1) continue;
        int stream;
        const int n =
            rudp::receive(p.server.get(), &stream, buf.data(), buf.size(), rudp::kDontWait);
        // An empty or failed read is not the end of the loop: it tries again until the goal or the
        // deadline.
        if (n > 0) got += n;
    }
    // Taken before the writer is stopped and joined, so that its shutdown does not lower the rate.
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    writer.join();
    // Uses the bytes that arrived, not those sent: 4 MiB in 2 seconds gives 2048 KiB/s. A cut
    // transfer still has a meaningful rate.
    r.goodput_kbs = got / 1024.0 / secs;
    r.complete = got >= s.rudp_bytes;
    return r;
}

// Each message carries its send time in its first 8 bytes, and the reader subtracts that from the
// time at which the whole message is there.
Result rudp_latency(uint32_t rtt_ms, double loss, const Settings& s) {
    Result r;
    RudpPair p;
    if (!rudp_pair(p, rtt_ms, loss)) return {0, 0, 0, false};
    // The stream goes on past the measured messages, as a live stream does,
    // so the last of them is not a tail loss that only a time-out repairs.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<uint8_t> m(kMessageBytes, 0x3C);
        while (!stop) {
            const int64_t t = now_ns();
            std::memcpy(m.data(), &t, sizeof t);
            rudp::send(p.client.get(), 0, m.data(), m.size());
            // The pause comes after the send, so messages are at least the gap apart, plus
            // whatever the send took.
            std::this_thread::sleep_for(std::chrono::milliseconds(s.message_gap_ms));
        }
    });
    std::vector<double> lat;
    std::vector<uint8_t> m;
    uint8_t buf[4096];
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (static_cast<int>(lat.size()) < s.messages && Clock::now() < give_up) {
        if (rudp::wait(p.server.get(), 0, rudp::kReadable, 100) != 1) continue;
        int stream;
        const int n = rudp::receive(p.server.get(), &stream, buf, sizeof buf, rudp::kDontWait);
        if (n <= 0) continue;
        // A read need not line up with messages, so the bytes gather in m and only whole messages
        // are taken off the front. With 1500 bytes held, one message is measured and 476 bytes
        // wait for the rest.
        m.insert(m.end(), buf, buf + n);
        while (m.size() >= kMessageBytes) {
            int64_t t;
            // Copied out because a byte buffer gives no promise of alignment for a 64-bit read.
            std::memcpy(&t, m.data(), sizeof t);
            lat.push_back((now_ns() - t) / 1e6);
            m.erase(m.begin(), m.begin() + kMessageBytes);
        }
    }
    // The writer loops until it sees this flag, so it must be set before the join, and the join
    // must come before the pair and the flag go out of scope.
    stop = true;
    writer.join();
    r.complete = static_cast<int>(lat.size()) == s.messages;
    percentiles(lat, r);
    return r;
}

// --- TCP ---

struct TcpPair {
    platform::net::Socket client;
    platform::net::Socket server;
    std::unique_ptr<netlab::Relay> relay;
};

// The listener is local and closes on return; the accepted socket lives on in p. As with the UDP
// pair, the client connects to the relay, which reaches the listener for it.
bool tcp_pair(TcpPair& p, uint32_t rtt_ms, double loss) {
    platform::net::Socket listener = platform::net::tcp_socket();
    platform::net::set_reuse(listener, false);
    if (platform::net::bind_to(listener, {platform::net::kLoopback, 0}) < 0) return false;
    if (platform::net::listen_on(listener, 4) < 0) return false;
    p.relay = start_relay(netlab::RelayProtocol::kTcp, *platform::net::local_endpoint(listener),
                          rtt_ms, loss);
    if (!p.relay) return false;
    p.client = platform::net::tcp_socket();
    if (platform::net::connect_with_timeout(p.client, p.relay->local_endpoint(), 5000) < 0) {
        return false;
    }
    Endpoint from;
    p.server = platform::net::accept_with_timeout(listener, 5000, &from);
    int one = 1;
    // Without this, Nagle's algorithm could hold back a small message while earlier data is
    // unacknowledged, and the latency figures would include that wait.
    setsockopt(p.client.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return p.server.valid();
}

// The same shape as the reliable-UDP run, with a larger goal of 512 chunks by default. The two
// rates compare because each is divided by its own time.
Result tcp_goodput(uint32_t rtt_ms, double loss, const Settings& s) {
    Result r;
    TcpPair p;
    if (!tcp_pair(p, rtt_ms, loss)) return {0, 0, 0, false};
    std::vector<uint8_t> chunk(64 * 1024, 0x5A);
    const auto start = Clock::now();
    std::thread writer([&] {
        for (size_t sent = 0; sent < s.tcp_bytes; sent += chunk.size()) {
            if (platform::net::send_all(p.client, chunk.data(), chunk.size(), 30000) < 0) break;
        }
    });
    size_t got = 0;
    std::vector<uint8_t> buf(64 * 1024);
    const auto give_up = start + std::chrono::duration<double>(s.max_transfer_s);
    while (got < s.tcp_bytes && Clock::now() < give_up) {
        if (platform::net::poll_readable(p.server.fd(), 100) != 1) continue;
        const ssize_t n = platform::net::recv_some(p.server, buf.data(), buf.size());
        // Here the end of the stream or an error does end the loop, since nothing more can arrive
        // on this connection.
        if (n <= 0) break;
        got += n;
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    p.client.close();
    writer.join();
    r.goodput_kbs = got / 1024.0 / secs;
    r.complete = got >= s.tcp_bytes;
    return r;
}

// Messages are stamped as in rudp_latency. Reading exactly one message at a time keeps the stream
// in step, so no gathering buffer is needed.
Result tcp_latency(uint32_t rtt_ms, double loss, const Settings& s) {
    Result r;
    TcpPair p;
    if (!tcp_pair(p, rtt_ms, loss)) return {0, 0, 0, false};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<uint8_t> m(kMessageBytes, 0x3C);
        while (!stop) {
            const int64_t t = now_ns();
            std::memcpy(m.data(), &t, sizeof t);
            platform::net::send_all(p.client, m.data(), m.size(), 5000);
            std::this_thread::sleep_for(std::chrono::milliseconds(s.message_gap_ms));
        }
    });
    std::vector<double> lat;
    for (int i = 0; i < s.messages; ++i) {
        uint8_t m[kMessageBytes];
        if (platform::net::recv_exact(p.server, m, sizeof m, 10000) !=
            static_cast<ssize_t>(sizeof m)) {
            // After a short or timed-out read the next message boundary is unknown, so the run
            // stops with fewer samples and is not complete.
            break;
        }
        int64_t t;
        std::memcpy(&t, m, sizeof t);
        lat.push_back((now_ns() - t) / 1e6);
    }
    stop = true;
    writer.join();
    r.complete = static_cast<int>(lat.size()) == s.messages;
    percentiles(lat, r);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    // Cuts the goals to 1 MiB and 8 MiB, 4 seconds a transfer and 50 messages. It is recognised
    // only as the first argument.
    if (argc > 1 && std::strcmp(argv[1], "--quick") == 0) {
        s.rudp_bytes = 1 << 20;
        s.tcp_bytes = 8 << 20;
        s.max_transfer_s = 4;
        s.messages = 50;
    }
    // Comes before any transport socket is made; without it no row could be measured.
    if (rudp::initialise() != rudp::kOk) {
        std::fprintf(stderr, "transport did not start\n");
        return 1;
    }
    std::printf("# 1 KiB messages every %d ms for latency (one way, %d messages);\n",
                s.message_gap_ms, s.messages);
    std::printf("# goodput: %zu KiB (reliable UDP), %zu KiB (TCP), at most %.0f s each.\n",
                s.rudp_bytes / 1024, s.tcp_bytes / 1024, s.max_transfer_s);
    std::printf("# TCP through the relay is delayed, never dropped (loss applies to UDP only).\n");
    std::printf("%-6s %-7s | %12s %8s %8s | %12s %8s %8s | %9s %9s\n", "loss", "rtt", "rudp KiB/s",
                "p50 ms", "p99 ms", "tcp KiB/s", "p50 ms", "p99 ms", "goodput", "p50 lat");
    std::printf("%-6s %-7s | %12s %8s %8s | %12s %8s %8s | %9s %9s\n", "", "", "", "", "", "", "",
                "", "rudp/tcp", "rudp/tcp");
    // Three loss rates by two round trips give six rows. The four measurements of a row run one
    // after another, each on its own pair, so they do not compete for the processor or share a
    // connection's state.
    for (double loss : {0.0, 0.01, 0.05}) {
        for (uint32_t rtt : {20u, 100u}) {
            const Result ug = rudp_goodput(rtt, loss, s);
            const Result ul = rudp_latency(rtt, loss, s);
            const Result tg = tcp_goodput(rtt, loss, s);
            const Result tl = tcp_latency(rtt, loss, s);
            // The ratios read opposite ways: goodput above 1 favours reliable UDP, latency below 1
            // does. A TCP figure of zero gives a ratio of 0 instead of a division by zero.
            std::printf(
                "%4.0f%%  %4ums  | %11.0f%s %8.1f %8.1f | %11.0f%s %8.1f %8.1f | %9.3f %9.2f\n",
                loss * 100, rtt, ug.goodput_kbs, ug.complete ? " " : "*", ul.p50_ms, ul.p99_ms,
                tg.goodput_kbs, tg.complete ? " " : "*", tl.p50_ms, tl.p99_ms,
                tg.goodput_kbs > 0 ? ug.goodput_kbs / tg.goodput_kbs : 0.0,
                tl.p50_ms > 0 ? ul.p50_ms / tl.p50_ms : 0.0);
            // Shows each row as soon as it is measured, even when the output goes to a pipe or a
            // file.
            std::fflush(stdout);
        }
    }
    std::printf("# * transfer cut at the time limit: goodput of what arrived.\n");
    return 0;
}
