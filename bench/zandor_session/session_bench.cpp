// Receive-path throughput of live media sessions on a synthetic 8 Mbit/s
// H.264 stream (25 pictures a second, a 150 KB key picture every 2 s behind
// its parameter sets, P pictures of about 37 KB, cut into 1400-byte FU-A
// packets):
//  - the depacketizer alone (packets into frames in the live ring);
//  - RTP: the reorder window and the depacketizer;
//  - TCP: the stream parser (in 4096-byte receives) and the depacketizer.
// Each line gives packets per second and how many times faster than the
// stream's real time that is.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/runtime/frame_ring.h"
#include "zandor/common_names.h"
#include "zandor/session/h264_depacketizer.h"
#include "zandor/session/media_packet.h"
#include "zandor/session/media_stream_parser.h"
#include "zandor/session/rtp_reorder_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBitRate = 8000000;
constexpr uint32_t kFps = 25;
constexpr uint32_t kGop = 50;
constexpr uint32_t kKeyBytes = 150000;
// Counts the two FU-A bytes, so a fragment carries up to 1398 bytes of the NAL unit. The 12-byte
// packet headers come on top.
constexpr size_t kMaxPayload = 1400;

// Both forms hold the same packets in the same order, so the packet count of `rtp` also serves for
// the TCP run.
struct Stream {
    std::vector<Bytes> rtp;  // datagrams
    Bytes tcp;               // the same packets in the stream layout
    double seconds = 0;      // of media
};

// FU-A payloads of one NAL unit (header byte `header`, `size` bytes).
std::vector<Bytes> Fragments(uint8_t header, size_t size, uint32_t seed) {
    Bytes nal(size);
    // `size` must be at least 2, since the first two bytes are always set.
    nal[0] = header;
    nal[1] = 0x88;  // first_mb_in_slice 0
    for (size_t i = 2; i < size; ++i)
        nal[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
    std::vector<Bytes> out;
    // A unit that fits goes out whole, with its own header and no FU-A bytes.
    if (size <= kMaxPayload) {
        out.push_back(std::move(nal));
        return out;
    }
    // Starts at 1 because the NAL header isn't sent as such; its bits travel in the two FU-A
    // bytes. A 150000-byte unit leaves 149999 bytes, which make 107 full fragments and a last one
    // of 413.
    for (size_t at = 1; at < size; at += kMaxPayload - 2) {
        const size_t n = std::min(kMaxPayload - 2, size - at);
        uint8_t fu = header & 0x1F;
        // 0x80 marks the first fragment and 0x40 the last. For header 0x65 the byte runs 0x85,
        // then 0x05, then 0x45.
        if (at == 1) fu |= 0x80;
        if (at + n == size) fu |= 0x40;
        // The top three bits of the NAL header are kept and the type becomes 28, FU-A: 0x65 gives
        // 0x7C.
        Bytes p{static_cast<uint8_t>((header & 0xE0) | 28), fu};
        p.insert(p.end(), nal.begin() + static_cast<long>(at),
                 nal.begin() + static_cast<long>(at + n));
        out.push_back(std::move(p));
    }
    return out;
}

Stream MakeStream(uint32_t pictures) {
    Stream s;
    // 50 pictures at 25 a second are 2 s, or 2000000 bytes. Less the key picture, the other 49
    // share 1850000, which is 37755 each.
    const uint32_t gop_bytes = kBitRate / 8 * kGop / kFps;
    const uint32_t p_bytes = (gop_bytes - kKeyBytes) / (kGop - 1);
    // Wraps from 65535 to 0, as RTP sequence numbers do. At 1482 packets per group the default 60
    // s make 44460, so the wrap is first reached after about 88 s of media.
    uint16_t seq = 1;
    // Writes one payload in both layouts with the same sequence number and timestamp, then
    // advances the number once.
    auto add = [&](const Bytes& payload, uint32_t ts) {
        Bytes rtp(12, 0);
        // RTP version 2. The marker bit stays zero on all packets, including the last of a
        // picture.
        rtp[0] = 0x80;
        zandor::PutBe16(&rtp[2], seq);
        zandor::PutBe32(&rtp[4], ts);
        rtp.insert(rtp.end(), payload.begin(), payload.end());
        // The stream header carries the payload length at offset 6, because a TCP stream has no
        // packet boundaries of its own.
        Bytes head(12, 0);
        head[0] = 0xAA;
        head[1] = 0x55;
        zandor::PutBe16(&head[4], seq);
        zandor::PutBe16(&head[6], static_cast<uint16_t>(payload.size()));
        zandor::PutBe32(&head[8], ts);
        s.tcp.insert(s.tcp.end(), head.begin(), head.end());
        s.tcp.insert(s.tcp.end(), payload.begin(), payload.end());
        s.rtp.push_back(std::move(rtp));
        ++seq;
    };
    for (uint32_t i = 0; i < pictures; ++i) {
        // Timestamps are in milliseconds, 40 apart, and not in the 90 kHz units usual for H.264
        // over RTP.
        const uint32_t ts = i * 1000 / kFps;
        if (i % kGop == 0) {
            // The parameter sets, types 7 and 8, come before every key picture and share its
            // timestamp.
            add({0x67, 0x42, 0xC0, 0x1F, 0xDA}, ts);
            add({0x68, 0xCE, 0x3C, 0x80}, ts);
            for (Bytes& p : Fragments(0x65, kKeyBytes, i))
                add(p, ts);
        } else {
            for (Bytes& p : Fragments(0x41, p_bytes, i))
                add(p, ts);
        }
    }
    s.seconds = static_cast<double>(pictures) / kFps;
    return s;
}

// Counts finished frames and their bytes and keeps no pointer to them.
class Release final : public zandor::CRtpH264Depacketizer::Sink {
public:
    bool OnFrameComplete(FrameDesc* f, uint8_t, uint32_t) override {
        bytes += f->length;
        ++frames;
        return true;
    }
    uint64_t bytes = 0;
    uint64_t frames = 0;
};

// One receive path from packet to counted frame. The reorder window and the stream parser call
// back into it, and both callbacks end in Push, each with its own packet layout; the depacketizer
// run calls Push directly.
struct Path final : zandor::RtpReorderWindow::Handler, zandor::MediaStreamParser::Handler {
    // The depacketizer already holds a reference to the ring at this point, so the ring must be
    // initialised here, before the first Push.
    Path() {
        ring.Init(zandor::kLiveVideoRing.max_frame_bytes, zandor::kLiveVideoRing.frame_count,
                  zandor::kLiveVideoRing.desc_count);
    }
    void Push(const uint8_t* p, size_t n, zandor::MediaPacketLayout layout) {
        zandor::MediaPacket m;
        // The synthetic packets are all meant to be accepted, so a refused one aborts the bench
        // instead of lowering the work behind the figure.
        if (!zandor::ParseMediaPacket(p, n, layout, &m)) std::abort();
        if (depacketizer.Push(m, 0) != zandor::CRtpH264Depacketizer::Result::kTaken) std::abort();
    }
    void OnOrderedPacket(const uint8_t* p, size_t n) override {
        Push(p, n, zandor::MediaPacketLayout::kDatagram);
    }
    void OnStreamPacket(const uint8_t* p, size_t n) override {
        Push(p, n, zandor::MediaPacketLayout::kStream);
    }
    zandor::CFrameRing ring;
    Release sink;
    // Declared after the ring and the sink because it takes references to both: members are built
    // in this order and destroyed in reverse.
    zandor::CRtpH264Depacketizer depacketizer{ring, sink};
};

// The real-time factor is media time over run time: 60 s handled in 0.05 s is 1200 x.
void Report(const char* what, const Stream& s, double elapsed, const Path& path) {
    const double packets = static_cast<double>(s.rtp.size());
    std::printf("%-44s %8.2f M packets/s  %7.0f x real time  (%llu frames, %.0f MB/s)\n", what,
                packets / elapsed / 1e6, s.seconds / elapsed,
                static_cast<unsigned long long>(path.sink.frames),
                static_cast<double>(path.sink.bytes) / elapsed / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t seconds = 60;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atoi(argv[++i]);
    }
    // Built once, before any timing, and shared read-only by all runs. The bit rate printed next
    // includes packet headers, so it comes out near 8.1 and not 8.0.
    const Stream stream = MakeStream(seconds * kFps);
    std::printf("stream: %u s at %.1f Mbit/s, %zu packets (%.0f packets/s of media)\n", seconds,
                static_cast<double>(stream.tcp.size()) * 8 / stream.seconds / 1e6,
                stream.rtp.size(), static_cast<double>(stream.rtp.size()) / stream.seconds);
    // Best of three runs each (the first also warms the ring's pages).
    constexpr int kRuns = 3;
    auto best = [&](const char* what, auto&& run) {
        double fastest = 1e9;
        Path kept;
        for (int r = 0; r < kRuns; ++r) {
            // A new path per run starts with an empty ring and zero counters. It is built before
            // the clock starts, so setting up the ring isn't timed.
            Path path;
            const auto start = Clock::now();
            run(path);
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (elapsed < fastest) {
                fastest = elapsed;
                // The counters must come from the fastest run, since Report divides its bytes by
                // that run's time.
                kept.sink = path.sink;
            }
        }
        Report(what, stream, fastest, kept);
    };
    best("depacketizer (RTP packets)", [&](Path& path) {
        for (const Bytes& p : stream.rtp)
            path.Push(p.data(), p.size(), zandor::MediaPacketLayout::kDatagram);
    });
    best("reorder window + depacketizer (UDP path)", [&](Path& path) {
        // Ordered packets come back through OnOrderedPacket. The input has no gaps or swaps, so
        // this is the window's cost on a clean network.
        zandor::RtpReorderWindow window(path);
        for (const Bytes& p : stream.rtp)
            window.Push(p.data(), p.size());
    });
    best("stream parser + depacketizer (TCP path)", [&](Path& path) {
        zandor::MediaStreamParser parser(path);
        // The cuts ignore packet borders, so the parser has to join packets split between two
        // receives. The last piece is whatever remains.
        for (size_t at = 0; at < stream.tcp.size(); at += zandor::kStreamBufferBytes)
            parser.Feed(stream.tcp.data() + at,
                        std::min(zandor::kStreamBufferBytes, stream.tcp.size() - at));
    });
    return 0;
}
