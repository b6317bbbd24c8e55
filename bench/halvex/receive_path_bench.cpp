// Receive-path cost per media frame on one core: the byte stream is cut into
// packets by the stream framer, joined into frames by the reassembler in
// place in the channel's ring, and each frame is taken and released as the
// consumer would. Reported as frames/s and bytes/s for several frame shapes.
//
// Run: halvex_receive_bench [--benchmark_min_time=1]
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "halvex/conn/connection_registry.h"
#include "halvex/conn/media_channel.h"
#include "halvex/conn/tcp_transport.h"
#include "halvex/kvp2p.h"
#include "halvex/wire/media_header.h"
#include "halvex/wire/stream_framer.h"
#include "platform/base/net.h"

namespace {

using namespace halvex::wire;
using halvex::conn::MediaChannel;

// One second's worth of a stream: `frames` frames of `packets` packets of
// `payload` bytes each, with running sequence numbers.
std::vector<uint8_t> make_stream(int frames, int packets, int payload) {
    std::vector<uint8_t> stream;
    uint16_t seq = 1;
    const std::vector<uint8_t> data(static_cast<size_t>(payload), 0x5A);
    for (int f = 0; f < frames; ++f) {
        for (int p = 0; p < packets; ++p) {
            uint8_t position = 0;
            if (p == 0) position |= static_cast<uint8_t>(FramePosition::kStart);
            if (p == packets - 1) position |= static_cast<uint8_t>(FramePosition::kEnd);
            const auto h = encode_media_header(
                make_media_header(0, static_cast<FramePosition>(position), 1, seq++,
                                  static_cast<uint16_t>(payload), static_cast<uint32_t>(f)));
            stream.insert(stream.end(), h.begin(), h.end());
            stream.insert(stream.end(), data.begin(), data.end());
        }
    }
    return stream;
}

void BM_ReceivePath(benchmark::State& state) {
    const int packets = static_cast<int>(state.range(0));
    const int payload = static_cast<int>(state.range(1));
    constexpr int kFrames = 256;
    const auto stream = make_stream(kFrames, packets, payload);
    // The video control's sizes for video; a frame here is at most 28 KB.
    MediaChannel channel(2 * 1024 * 1024, 307200);
    StreamFramer framer;
    int64_t frames = 0;
    for (auto _ : state) {
        // Receives of up to 8 KB, as the receive thread makes them.
        for (size_t pos = 0; pos < stream.size();) {
            const auto room = framer.free_space();
            const size_t n = std::min(room.size(), stream.size() - pos);
            std::memcpy(room.data(), stream.data() + pos, n);
            framer.commit(n);
            pos += n;
            FramedPacket packet;
            while (framer.next(packet) == StreamFramer::Status::kPacket) {
                if (channel.on_packet(packet.media, packet.payload) == PacketOutcome::kCommitted) {
                    auto frame = channel.queue().take_oldest(0);
                    benchmark::DoNotOptimize(frame->body[0]);
                    channel.queue().release(frame->body);
                    ++frames;
                }
            }
        }
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.size()));
    state.SetLabel(std::to_string(packets) + " x " + std::to_string(payload) + " B");
}

// Sound (one small packet), a P-frame, a large I-frame, and tiny packets.
BENCHMARK(BM_ReceivePath)
    ->Args({1, 320})
    ->Args({3, 1400})
    ->Args({20, 1400})
    ->Args({1, 8000})
    ->Args({50, 64});

// The same through a whole connection: a device thread writes the stream to
// a loopback TCP socket, the receive thread frames and queues it, and the
// benchmark thread takes and releases the frames with the exported calls.
void BM_ConnectionReceive(benchmark::State& state) {
    namespace net = platform::net;
    const int packets = static_cast<int>(state.range(0));
    const int payload = static_cast<int>(state.range(1));
    constexpr int kFrames = 256;
    const auto stream = make_stream(kFrames, packets, payload);

    net::Socket listener = net::tcp_socket();
    net::bind_to(listener, {net::kLoopback, 0});
    net::listen_on(listener, 1);
    const auto where = net::local_endpoint(listener);
    net::Socket client = net::tcp_socket();
    net::connect_with_timeout(client, *where, 2000);
    net::Endpoint from;
    net::Socket device = net::accept_with_timeout(listener, 2000, &from);
    P2pConnection* conn = halvex::conn::open_connection(
        std::make_unique<halvex::conn::TcpTransport>(std::move(client)), LinkMode::kTcp,
        where->to_sockaddr());
    KVP2pConnOpenChannel(conn, KVP2P_MEDIA_CHANNEL, 0, 2 * 1024 * 1024, 307200);

    int64_t frames = 0;
    for (auto _ : state) {
        std::thread writer([&] { net::send_all(device, stream.data(), stream.size(), 10000); });
        for (int f = 0; f < kFrames; ++f) {
            P2pFrameInfo frame{};
            if (KVP2pConnGetFrame(conn, 0, &frame, 5000) != 1) {
                state.SkipWithError("frame missing");
                break;
            }
            benchmark::DoNotOptimize(frame.data[0]);
            KVP2pConnReleaseFrame(conn, 0, &frame);
            ++frames;
        }
        writer.join();
    }
    device.close();
    KVP2pConnDestroy(conn);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.size()));
    state.SetLabel(std::to_string(packets) + " x " + std::to_string(payload) + " B");
}

BENCHMARK(BM_ConnectionReceive)->Args({1, 320})->Args({3, 1400})->Args({20, 1400})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
