/*
 * Reads one control packet at a time from a TCP connection. read_control_packet asks read_exact
 * for a header of fixed size, checks it, then asks again for as many bytes as the header
 * announces. Both reads poll in short slices, so a thread blocked on a quiet peer still sees the
 * stop flag. After a failure part of a packet may already be consumed, so the connection can't be
 * read further.
 */
#include "tools/rendezvous/control_stream.h"

namespace rendezvous {

namespace net = platform::net;
namespace wire = halvex::wire;

namespace {

constexpr uint32_t kPollMs = 100;

// Reads exactly `size` bytes; false on close, error, stop or after
// `timeout_ms` (0: no limit).
bool read_exact(const net::Socket& s, uint8_t* out, size_t size, uint32_t timeout_ms,
                const std::atomic<bool>& stopping) {
    // Only idle polls add to `waited`, and arriving data doesn't reset it. A limit of 250 ends
    // after three idle polls, at 300.
    size_t held = 0;
    uint32_t waited = 0;
    while (held < size) {
        if (stopping.load()) return false;
        if (timeout_ms != 0 && waited >= timeout_ms) return false;
        const int ready = net::poll_readable(s.fd(), kPollMs);
        if (ready < 0) return false;
        if (ready == 0) {
            waited += kPollMs;
            continue;
        }
        const ssize_t n = net::recv_some(s, out + held, size - held);
        if (n <= 0) return false;
        held += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<ControlPacket> read_control_packet(const net::Socket& s, uint32_t timeout_ms,
                                                 const std::atomic<bool>& stopping) {
    uint8_t head[wire::kControlHeaderSize];
    if (!read_exact(s, head, sizeof head, timeout_ms, stopping)) return std::nullopt;
    const auto h = wire::decode_control_header({head, sizeof head});
    // Tested before the payload buffer is allocated, so a header can't ask for more than the
    // limit: 4096 passes, 4097 doesn't.
    if (!h || h->length > kMaxControlPayload) return std::nullopt;
    ControlPacket p{*h, std::vector<uint8_t>(h->length)};
    if (!p.payload.empty() &&
        !read_exact(s, p.payload.data(), p.payload.size(), timeout_ms, stopping)) {
        return std::nullopt;
    }
    return p;
}

}  // namespace rendezvous
