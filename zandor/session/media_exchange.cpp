#include "zandor/session/media_exchange.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_reply.h"
#include "common/devtext/ctp_request.h"
#include "zandor/common_names.h"

namespace zandor {

namespace net = platform::net;

namespace {

constexpr size_t kReplyLimitBytes = kCtpBufferSize;

// One receive within what is left of the time-out; <0 time-out or error.
ssize_t ReceiveSome(int fd, std::vector<uint8_t>& into, uint32_t start, uint32_t timeout_ms) {
    const uint32_t elapsed = platform::tick_ms() - start;
    if (elapsed >= timeout_ms) return -ETIMEDOUT;
    const int ready = net::poll_readable(fd, timeout_ms - elapsed);
    if (ready == 0) return -ETIMEDOUT;
    if (ready < 0) return ready;
    uint8_t chunk[2048];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) into.insert(into.end(), chunk, chunk + n);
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
    borrowed.release();
    if (sent != static_cast<ssize_t>(request.size())) {
        result.code = kCtpSocketError;
        return result;
    }

    const uint32_t start = platform::tick_ms();
    std::vector<uint8_t> bytes;
    size_t header_end = 0;
    for (;;) {
        // Replies that are not final ("100 Continue") come first.
        const uint8_t* found = nullptr;
        if (bytes.size() >= 4) {
            static constexpr uint8_t kEnd[4] = {'\r', '\n', '\r', '\n'};
            for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
                if (std::memcmp(&bytes[i], kEnd, 4) == 0) {
                    found = &bytes[i];
                    break;
                }
            }
        }
        if (found) {
            header_end = static_cast<size_t>(found - bytes.data()) + 4;
            std::string head_text(bytes.begin(), bytes.begin() + header_end);
            const size_t line_end = head_text.find("\r\n");
            std::string line = head_text.substr(0, line_end);
            std::string reason;
            const int32_t code = CtpParseStatusLine(line.c_str(), "CTP/1.0", &reason);
            if (code == kCtpReplyContinue) {
                bytes.erase(bytes.begin(), bytes.begin() + header_end);
                continue;
            }
            if (code == kCtpBadAck) {
                result.code = kCtpBadProtocol;
                return result;
            }
            std::string headers_text = head_text.substr(line_end + 2);
            CtpReplyHeaders headers;
            CtpParseHeaders(headers_text.data(), &headers);
            const size_t body_length =
                headers.content_length > 0 ? static_cast<size_t>(headers.content_length) : 0;
            if (body_length > kReplyLimitBytes) {
                result.code = kCtpOverflow;
                return result;
            }
            while (bytes.size() < header_end + body_length) {
                const ssize_t n = ReceiveSome(fd, bytes, start, timeout_ms);
                if (n <= 0) {
                    result.code = n == 0            ? kCtpClosedByDevice
                                  : n == -ETIMEDOUT ? kCtpTimeout
                                                    : kCtpSocketError;
                    return result;
                }
            }
            result.code = code;
            result.body.assign(bytes.begin() + header_end,
                               bytes.begin() + header_end + body_length);
            result.rest.assign(bytes.begin() + header_end + body_length, bytes.end());
            return result;
        }
        if (bytes.size() > kReplyLimitBytes) {
            result.code = kCtpOverflow;
            return result;
        }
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
