/*
 * Sends one request on a connected socket and reads until the framer reports a whole reply or an
 * error. Received chunks are fed to the framer as they come, and the result carries the reply's
 * code and body plus any bytes beyond it. Failures of sending, receiving and framing are all
 * reported as library codes in the same `code` field. The caller keeps ownership of the descriptor
 * throughout.
 */
#include "zandor/session/media_exchange.h"

#include <sys/socket.h>

#include <cerrno>

#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_request.h"
#include "common/devtext/reply_framer.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "zandor/common_names.h"

namespace zandor {

namespace net = platform::net;

namespace {

constexpr size_t kReplyLimitBytes = kCtpBufferSize;

// One receive within what is left of the time-out; <0 time-out or error.
ssize_t ReceiveSome(int fd, std::vector<uint8_t>& into, uint32_t start, uint32_t timeout_ms) {
    // Unsigned subtraction stays right when the tick counter wraps. Each call waits only for the
    // remainder: with 5000 ms allowed and 1200 ms gone, the poll gets 3800 ms.
    const uint32_t elapsed = platform::tick_ms() - start;
    if (elapsed >= timeout_ms) return -ETIMEDOUT;
    const int ready = net::poll_readable(fd, timeout_ms - elapsed);
    if (ready == 0) return -ETIMEDOUT;
    if (ready < 0) return ready;
    uint8_t chunk[2048];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) into.insert(into.end(), chunk, chunk + n);
    // Errors come back as negated errno values, so the caller can tell -ETIMEDOUT from other
    // failures; 0 means that the peer closed the connection.
    return n < 0 ? -errno : n;
}

}  // namespace

MediaExchangeResult MediaExchange(int fd, const char* name, const std::string& body,
                                  uint32_t timeout_ms) {
    MediaExchangeResult result;
    char head[kCtpBufferSize];
    const int32_t head_length =
        CtpBuildRequest(head, sizeof head, name, static_cast<int32_t>(body.size()), nullptr);
    if (head_length < 0) {
        result.code = kCtpInvalidParameter;
        return result;
    }
    std::string request(head, static_cast<size_t>(head_length));
    request += body;
    net::Socket borrowed(fd);
    const ssize_t sent = net::send_all(borrowed, request.data(), request.size(), timeout_ms);
    // Gives the descriptor back before the result is tested, so that it stays open for the caller
    // on both paths.
    borrowed.release();
    if (sent != static_cast<ssize_t>(request.size())) {
        result.code = kCtpSocketError;
        return result;
    }

    // Interim replies ("100 Continue") come first; the body is taken whole.
    ReplyFramer framer({"CTP/1.0", kReplyLimitBytes, static_cast<int64_t>(kReplyLimitBytes)});
    // The clock starts after the send, which had the full time-out for itself, so the whole
    // exchange can take up to about twice `timeout_ms`.
    const uint32_t start = platform::tick_ms();
    std::vector<uint8_t> bytes;
    for (;;) {
        // The first pass feeds an empty buffer and merely leads on to the first receive.
        switch (framer.feed({reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
            case ReplyFrameStatus::kComplete: {
                const std::string_view reply_body = framer.body();
                const std::string_view rest = framer.rest();
                result.code = framer.frame().code;
                // Body and rest are views, so they are copied out before the framer goes away on
                // return.
                result.body.assign(reply_body);
                result.rest.assign(rest.begin(), rest.end());
                return result;
            }
            case ReplyFrameStatus::kNeedMore:
                break;
            case ReplyFrameStatus::kBadStatus:
                result.code = kCtpBadProtocol;
                return result;
            default:  // head or body too large, a bad Content-Length
                result.code = kCtpOverflow;
                return result;
        }
        // The framer is fed only new bytes; leaving the old ones in the buffer would feed them
        // twice.
        bytes.clear();
        const ssize_t n = ReceiveSome(fd, bytes, start, timeout_ms);
        if (n <= 0) {
            result.code = n == 0            ? kCtpClosedByDevice
                          : n == -ETIMEDOUT ? kCtpTimeout
                                            : kCtpSocketError;
            return result;
        }
    }
}

}  // namespace zandor
