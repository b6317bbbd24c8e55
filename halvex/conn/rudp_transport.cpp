/*
 * Runs the link over non-blocking socket calls: a send retries its whole gather under one time
 * limit while the queue is full, and a read follows a separate wait for data. Once the socket is
 * released, each call fails at its first check.
 */
#include "halvex/conn/rudp_transport.h"

#include <vector>

#include "platform/base/clock.h"

namespace halvex::conn {

namespace {
constexpr int kLinkStream = 0;
}  // namespace

int RudpTransport::send(std::span<const ConstBytes> pieces) {
    if (!socket_) return rudp::kErrNotSocket;
    std::vector<rudp::ConstBuffer> buffers;
    buffers.reserve(pieces.size());
    for (const auto& piece : pieces) {
        if (!piece.empty()) buffers.push_back({piece.data(), piece.size()});
    }
    // Wait for room in the stream's queue, but not for ever: a peer that
    // stops acknowledging fails the send like a TCP peer that stops reading.
    const uint32_t start = platform::tick_ms();
    for (;;) {
        const int sent = rudp::send_gather(socket_.get(), kLinkStream, buffers, rudp::kDontWait);
        if (sent != rudp::kErrWouldBlock) return sent < 0 ? sent : 0;
        const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
        // Checking first keeps the unsigned subtraction below from wrapping; after 4000 ms spent,
        // the next wait gets at most 6000.
        if (spent >= kSendTimeoutMs) return rudp::kErrTimedOut;
        const int ready =
            rudp::wait(socket_.get(), kLinkStream, rudp::kWritable, kSendTimeoutMs - spent);
        if (ready < 0) return ready;
    }
}

int RudpTransport::wait_readable(uint32_t timeout_ms) {
    if (!socket_) return rudp::kErrNotSocket;
    const int ready = rudp::wait(socket_.get(), rudp::kAnyStream, rudp::kReadable, timeout_ms);
    return ready > 0 ? 1 : ready;
}

int RudpTransport::receive(std::span<uint8_t> buffer) {
    if (!socket_) return rudp::kErrNotSocket;
    int stream = 0;
    const int n =
        rudp::receive(socket_.get(), &stream, buffer.data(), buffer.size(), rudp::kDontWait);
    // Callers know only kWouldBlock as harmless and treat other negative codes as failures, so the
    // library's own code is translated.
    if (n == rudp::kErrWouldBlock) return kWouldBlock;
    return n;
}

}  // namespace halvex::conn
