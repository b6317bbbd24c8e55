// Helpers of the transport's socket-level tests and benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "halvex/rudp/rudp.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "tests/halvex_rudp/byte_pattern.h"

namespace halvex::rudp::testing {

struct BoundUdp {
    platform::net::Socket socket;
    platform::net::Endpoint at;
};

// A UDP socket bound to 127.0.0.1:`port` (0: any free port).
inline BoundUdp bound_udp(uint16_t port = 0) {
    BoundUdp b;
    b.socket = platform::net::udp_socket();
    // Only a fixed port is reused: Linux may hand an ephemeral port that
    // another address-reusing UDP socket holds, which then takes its datagrams.
    if (port != 0) platform::net::set_reuse(b.socket, false);
    if (platform::net::bind_to(b.socket, {platform::net::kLoopback, port}) < 0) {
        b.socket.close();
        return b;
    }
    b.at = platform::net::local_endpoint(b.socket).value_or(platform::net::Endpoint{});
    return b;
}

struct Listener {
    OwnedSocket handle;
    platform::net::Endpoint at;
};

// A listening transport socket on its own UDP socket.
inline Listener make_listener(uint16_t port = 0) {
    Listener l;
    BoundUdp udp = bound_udp(port);
    if (!udp.socket) return l;
    l.at = udp.at;
    l.handle = OwnedSocket(create_wrapping(std::move(udp.socket)));
    if (l.handle && listen(l.handle.get()) != kOk) l.handle.reset();
    return l;
}

// Reads `size` bytes of `stream` within `timeout_ms` (data of the other
// stream is dropped); fewer on time-out, end of stream or error.
inline std::vector<uint8_t> read_exactly(Handle socket, int stream, size_t size,
                                         uint32_t timeout_ms) {
    std::vector<uint8_t> out;
    const uint32_t start = platform::tick_ms();
    uint8_t buf[8192];
    while (out.size() < size) {
        const uint32_t elapsed = platform::tick_elapsed(start, platform::tick_ms());
        if (elapsed >= timeout_ms) break;
        if (wait(socket, kAnyStream, kReadable, timeout_ms - elapsed) != 1) break;
        int got_stream = -1;
        const int n = receive(socket, &got_stream, buf, sizeof buf, kDontWait);
        if (n == kErrWouldBlock) continue;
        if (n <= 0) break;
        if (got_stream == stream) out.insert(out.end(), buf, buf + n);
    }
    return out;
}

}  // namespace halvex::rudp::testing
