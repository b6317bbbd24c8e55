// End-to-end frame latency of live video, device send -> KVP2pConnGetFrame,
// and the processor time of the connections' receive threads, for 1, 16 and
// 36 devices at 25 fps and 4 Mbit/s each.
//
// Each simulated device is devsim's link (reader thread, keep-alive echo)
// with a paced media stream on channel 0 (frames of 20000 bytes in packets of
// 1400); the client end is a connection over loopback TCP made without link
// set-up, and one consumer thread per device takes and releases frames as the
// video control's frame pump does (10 ms waits). A frame's info word is its
// number; the device notes the time just before it sends the frame. The
// device's socket sends without delay (TCP_NODELAY), as a camera's does.
//
// Run: halvex_commands_latency_bench [--seconds N] [--devices 1,16,36]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "halvex/conn/connection_registry.h"
#include "halvex/conn/tcp_transport.h"
#include "halvex/kvp2p.h"
#include "platform/base/net.h"
#include "tools/devsim/p2p_link.h"
#include "tools/devsim/p2p_media_stream.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace net = platform::net;

constexpr uint32_t kFps = 25;
constexpr uint32_t kBitsPerSecond = 4'000'000;
constexpr size_t kFrameBytes = kBitsPerSecond / 8 / kFps;  // 20000
constexpr size_t kPacketPayload = 1400;
constexpr size_t kMaxFrames = 1 << 14;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

std::set<int> thread_ids() {
    std::set<int> ids;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return ids;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') ids.insert(std::atoi(e->d_name));
    }
    closedir(dir);
    return ids;
}

// Processor time of thread `tid` of this process, in ns.
int64_t thread_cpu_ns(int tid) {
    // The kernel's per-thread clock id: ~tid << 3 | per-thread | sched.
    const clockid_t id = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 4 | 2);
    timespec ts{};
    if (clock_gettime(id, &ts) != 0) return 0;
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

int64_t process_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The device end of one link: what it sent when.
struct Device {
    std::vector<std::atomic<int64_t>> sent_ns = std::vector<std::atomic<int64_t>>(kMaxFrames);
    std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameBytes, 0x5A);
    uint16_t sequence = 0;
    std::unique_ptr<devsim::P2pLink> link;
    std::unique_ptr<devsim::P2pMediaStream> stream;
};

struct Client {
    P2pConnection* conn = nullptr;
    int receive_tid = 0;
    std::thread consumer;
    std::vector<int64_t> latency_ns;
};

struct Result {
    size_t frames = 0;
    double p50_ms = 0, p90_ms = 0, p99_ms = 0, max_ms = 0;
    double receive_cpu_percent = 0;  // all receive threads, % of one core
    double process_cpu_percent = 0;
};

double percentile(std::vector<int64_t>& v, double p) {
    if (v.empty()) return 0;
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1)));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return double(v[at]) / 1e6;
}

Result run(int device_count, double seconds) {
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::unique_ptr<Client>> clients;
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};

    for (int d = 0; d < device_count; ++d) {
        auto device = std::make_unique<Device>();
        auto client = std::make_unique<Client>();
        net::Socket listener = net::tcp_socket();
        net::bind_to(listener, {net::kLoopback, 0});
        net::listen_on(listener, 1);
        net::Socket client_socket = net::tcp_socket();
        net::connect_with_timeout(client_socket, *net::local_endpoint(listener), 2000);
        net::Endpoint from;
        net::Socket device_socket = net::accept_with_timeout(listener, 2000, &from);
        // A camera sends each packet as it is made: without this, the last
        // short packet of a frame waits for the acknowledgement of the ones
        // before (Nagle against delayed acknowledgements, 40 ms on loopback).
        const int on = 1;
        setsockopt(device_socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

        devsim::P2pLinkInfo info;
        info.serial = "BENCH" + std::to_string(d);
        device->link = std::make_unique<devsim::P2pLink>(
            std::make_unique<halvex::conn::TcpTransport>(std::move(device_socket)), info,
            devsim::make_status_only_handler);
        device->link->start();

        // The receive thread is the one thread that opening the connection adds.
        const auto before = thread_ids();
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        client->conn = halvex::conn::open_connection(
            std::make_unique<halvex::conn::TcpTransport>(std::move(client_socket)),
            halvex::wire::LinkMode::kTcp, peer);
        for (int tid : thread_ids()) {
            if (!before.count(tid)) client->receive_tid = tid;
        }
        KVP2pConnOpenChannel(client->conn, KVP2P_MEDIA_CHANNEL, 0, 0x200000, 307200);
        devices.push_back(std::move(device));
        clients.push_back(std::move(client));
    }

    for (int d = 0; d < device_count; ++d) {
        Client& c = *clients[d];
        Device& dev = *devices[d];
        c.consumer = std::thread([&c, &dev, &measuring, &stop] {
            while (!stop.load()) {
                P2pFrameInfo f{};
                if (KVP2pConnGetFrame(c.conn, 0, &f, 10) != 1) continue;
                const int64_t got = now_ns();
                const auto n = static_cast<size_t>(f.info);
                if (measuring.load() && n < kMaxFrames)
                    c.latency_ns.push_back(got - dev.sent_ns[n]);
                KVP2pConnReleaseFrame(c.conn, 0, &f);
            }
        });
    }
    // Start the devices spread over one frame interval, as independent
    // cameras would be.
    for (int d = 0; d < device_count; ++d) {
        Device& dev = *devices[d];
        uint32_t n = 0;
        devsim::MediaSource source = [&dev, n]() mutable -> std::optional<devsim::MediaFrame> {
            if (n >= kMaxFrames) return std::nullopt;
            dev.sent_ns[n] = now_ns();
            return devsim::MediaFrame{dev.frame, n++, 1};
        };
        dev.stream = std::make_unique<devsim::P2pMediaStream>(
            devsim::P2pMediaSender(*dev.link, 0, &dev.sequence, kPacketPayload, 0, 1),
            std::move(source), 1000 / kFps);
        std::this_thread::sleep_for(std::chrono::microseconds(40000 / device_count));
    }

    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm up
    int64_t receive_before = 0;
    for (auto& c : clients)
        receive_before += thread_cpu_ns(c->receive_tid);
    const int64_t process_before = process_cpu_ns();
    const int64_t wall_before = now_ns();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const int64_t wall = now_ns() - wall_before;
    const int64_t process = process_cpu_ns() - process_before;
    int64_t receive = -receive_before;
    for (auto& c : clients)
        receive += thread_cpu_ns(c->receive_tid);

    for (auto& d : devices)
        d->stream->stop();
    stop = true;
    std::vector<int64_t> all;
    for (auto& c : clients) {
        c->consumer.join();
        all.insert(all.end(), c->latency_ns.begin(), c->latency_ns.end());
        KVP2pConnDestroy(c->conn);
    }
    for (auto& d : devices)
        d->link->stop();

    Result r;
    r.frames = all.size();
    r.p50_ms = percentile(all, 0.50);
    r.p90_ms = percentile(all, 0.90);
    r.p99_ms = percentile(all, 0.99);
    r.max_ms = all.empty() ? 0 : double(*std::max_element(all.begin(), all.end())) / 1e6;
    r.receive_cpu_percent = 100.0 * double(receive) / double(wall);
    r.process_cpu_percent = 100.0 * double(process) / double(wall);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    std::vector<int> counts = {1, 16, 36};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--devices" && i + 1 < argc) {
            counts.clear();
            std::string list = argv[++i];
            for (size_t at = 0; at < list.size();) {
                const size_t comma = list.find(',', at);
                counts.push_back(std::atoi(list.substr(at, comma - at).c_str()));
                at = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--devices 1,16,36]\n", argv[0]);
            return 2;
        }
    }
    std::printf(
        "live video %u fps, %u bit/s per device (%zu-byte frames, %zu-byte packets), "
        "loopback TCP, %.0f s each\n",
        kFps, kBitsPerSecond, kFrameBytes, kPacketPayload, seconds);
    std::printf("%8s %8s %9s %9s %9s %9s %14s %14s %12s\n", "devices", "frames", "p50 ms", "p90 ms",
                "p99 ms", "max ms", "recv CPU %", "per device %", "process %");
    for (int n : counts) {
        const Result r = run(n, seconds);
        std::printf("%8d %8zu %9.3f %9.3f %9.3f %9.3f %14.2f %14.3f %12.1f\n", n, r.frames,
                    r.p50_ms, r.p90_ms, r.p99_ms, r.max_ms, r.receive_cpu_percent,
                    r.receive_cpu_percent / n, r.process_cpu_percent);
        std::fflush(stdout);
    }
    return 0;
}
