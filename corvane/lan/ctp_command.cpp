/*
 * Sends one request on a connected socket and reads replies until one is not an interim 100. The
 * caller's string carries the request body in and the reply body or an error text out, so the
 * return value must be looked at first. Nothing is kept between calls, and shutting the socket
 * down is left to the caller.
 */
#include "corvane/lan/ctp_command.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "common/devtext/ctp_reply.h"
#include "common/devtext/ctp_request.h"

namespace corvane::lan {

namespace net = platform::net;

namespace {

constexpr const char* kStatusPrefix = "CTP/1.0";
constexpr int32_t kTimedOut = 1;
constexpr int32_t kNoStatus = 3;
constexpr int32_t kSocketError = 10;
constexpr int32_t kBusy = 503;

}  // namespace

int32_t CtpSendCommand(const net::Socket& socket, std::string& text, uint32_t timeout_ms) {
    // Copied first because `text` is cleared for the result; a return that sets nothing leaves it
    // empty.
    const std::string body = text;
    text.clear();
    char head[256];
    const int32_t head_length = devtext::CtpBuildRequest(head, sizeof head, kIwlistCommand,
                                                         static_cast<int32_t>(body.size()), "");
    if (head_length < 0) return kSocketError;
    std::string request(head, static_cast<size_t>(head_length));
    request += body;
    if (net::send_all(socket, request.data(), request.size(), timeout_ms) < 0) {
        text = "Socket error";
        return kSocketError;
    }

    // One byte more than a read may fill, for the NUL that strstr needs.
    std::vector<char> reply(kCtpReplyBytes + 1);
    // The `<=` allows nine reads: eight interim replies and the final one.
    for (int interim = 0; interim <= kCtpMaxInterimReplies; ++interim) {
        const int ready = net::poll_readable(socket.fd(), timeout_ms);
        if (ready == 0) {
            text = "Timeout";
            return kTimedOut;
        }
        // A read of 0 bytes means the peer closed the connection, and counts as a socket error
        // too.
        const ssize_t n = ready < 0 ? -1 : net::recv_some(socket, reply.data(), kCtpReplyBytes);
        if (n <= 0) {
            text = "Socket error";
            return kSocketError;
        }
        reply[static_cast<size_t>(n)] = '\0';
        char* line_end = std::strstr(reply.data(), "\r\n");
        if (!line_end) return kNoStatus;
        *line_end = '\0';
        std::string reason;
        int32_t code = devtext::CtpParseStatusLine(reply.data(), kStatusPrefix, &reason);
        if (code > 599) code = kNoStatus;
        if (code == kNoStatus) return kNoStatus;
        if (code == 100) continue;
        devtext::CtpReplyHeaders headers;
        const bool whole = devtext::CtpParseHeaders(line_end + 2, &headers) == 0;
        if (code == kBusy) {
            // A Retry-After of 5 gives (5 << 16) | 503 = 328183; the mask keeps the value to 16
            // bits.
            const uint32_t after = static_cast<uint32_t>(headers.retry_after) & 0xFFFFu;
            return static_cast<int32_t>((after << 16) | kBusy);
        }
        if (code == 0 && whole && headers.body) text = headers.body;
        return code;
    }
    return kNoStatus;
}

}  // namespace corvane::lan
