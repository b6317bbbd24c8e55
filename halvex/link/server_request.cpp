/*
 * Sends one request to the server over TCP and reads one answer, first the fixed header and then
 * the payload it announces. Each failure ends the exchange with a result that tells which kind it
 * was.
 */
#include "halvex/link/server_request.h"

#include <cerrno>
#include <vector>

#include "halvex/link/setup_results.h"
#include "platform/base/clock.h"

namespace halvex::link {

namespace net = platform::net;

namespace {

// Reads exactly `out.size()` bytes before `deadline_ms` (a tick): 0 done, or
// the set-up result of the failure.
int read_exact(const net::Socket& s, std::span<uint8_t> out, uint32_t start_ms, uint32_t limit_ms) {
    size_t held = 0;
    // Each round waits only for what is left of the limit, so a server that sends byte by byte
    // cannot stretch it: with 6000 of 8000 ms spent, the next poll lasts at most 2000. An empty
    // `out` returns 0 without touching the socket, which covers an answer with no payload.
    while (held < out.size()) {
        const uint32_t spent = platform::tick_elapsed(start_ms, platform::tick_ms());
        if (spent >= limit_ms) return setup_result::kServerTimeout;
        const int ready = net::poll_readable(s.fd(), limit_ms - spent);
        if (ready == 0) return setup_result::kServerTimeout;
        if (ready < 0) return setup_result::kServerSocketError;
        const ssize_t n = net::recv_some(s, out.data() + held, out.size() - held);
        if (n == 0) return setup_result::kServerClosed;
        if (n < 0) {
            // An interrupted or not yet ready read is tried again, still under the same time
            // limit.
            if (n == -EINTR || n == -EAGAIN) continue;
            return setup_result::kServerSocketError;
        }
        held += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

ServerAnswerResult ask_server(net::Socket connection, net::Endpoint server,
                              std::span<const uint8_t> request, const LinkTimings& timings) {
    ServerAnswerResult out;
    if (!connection ||
        net::connect_with_timeout(connection, server, timings.server_connect_ms) < 0) {
        out.result = setup_result::kServerUnreachable;
        return out;
    }
    if (net::send_all(connection, request.data(), request.size(), timings.server_answer_ms) < 0) {
        out.result = setup_result::kServerSocketError;
        return out;
    }
    // One start tick serves both reads, so header and payload share server_answer_ms; the send
    // before them had its own allowance.
    const uint32_t start = platform::tick_ms();
    std::vector<uint8_t> block(wire::kControlHeaderSize);
    out.result = read_exact(connection, block, start, timings.server_answer_ms);
    if (out.result != 0) return out;
    const auto header = wire::decode_control_header(block);
    // The sum is made in 64 bits so that a huge length cannot wrap to a small one, and it is
    // checked before the resize so that the server cannot make the block outgrow
    // kServerAnswerBuffer.
    if (!header || uint64_t{header->length} + wire::kControlHeaderSize > kServerAnswerBuffer) {
        out.result = setup_result::kBadReply;
        return out;
    }
    block.resize(wire::kControlHeaderSize + header->length);
    // The payload goes behind the header, which resize kept, because read_setup_answer is given
    // the block as a whole.
    out.result = read_exact(connection, std::span(block).subspan(wire::kControlHeaderSize), start,
                            timings.server_answer_ms);
    if (out.result != 0) return out;
    out.result = wire::read_setup_answer(block, wire::command::kServerConnect,
                                         wire::decode_server_connect_answer, &out.answer);
    return out;
}

}  // namespace halvex::link
