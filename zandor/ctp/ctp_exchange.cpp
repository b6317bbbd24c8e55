/*
 * Sends one command on a plain socket and collects its reply, using a descriptor that stays the
 * caller's. CtpExchange clears old input, sends head and body as one block, then alternates
 * between framing what it holds and receiving more, until a reply is complete or no more can be
 * had. CtpExchangeQuery runs the argument parser over the resulting text. Since one string carries
 * the request body in and the reply out, callers must expect it to be overwritten.
 */
#include "zandor/ctp/ctp_exchange.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_reply.h"
#include "common/devtext/ctp_request.h"
#include "common/devtext/reply_framer.h"
#include "platform/base/net.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {
constexpr int32_t kExchangeBuffer = 4000;
// Bounds the send alone; the caller's timeout_ms applies to each receive, so a reply in several
// segments may take longer than timeout_ms in total.
constexpr uint32_t kSendTimeoutMs = 5000;
}  // namespace

int32_t RecvWithTimeout(int fd, char* buffer, int32_t size, uint32_t timeout_ms) {
    if (fd < 0) return -1;
    const int ready = platform::net::poll_readable(fd, timeout_ms);
    if (ready < 0) return -1;
    if (ready == 0) return -2;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno == EINTR) continue;
        // Readiness without data (a spurious wake-up) counts as nothing in time.
        return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
    }
}

void CtpDropStaleInput(int fd, int32_t chunk) {
    if (fd < 0) return;
    std::vector<char> scratch(static_cast<size_t>(chunk));
    // Bounded: a peer that streams without pause cannot keep us here.
    for (int i = 0; i < 64; ++i) {
        // With a chunk of 4000 the 64 rounds drop at most 256000 bytes.
        const ssize_t n = ::recv(fd, scratch.data(), scratch.size(), MSG_DONTWAIT);
        if (n <= 0) break;
    }
}

bool CtpResolveHost(const char* name, uint32_t* address) {
    if (!name || !*name) return false;
    // On failure the caller's address is left as it was.
    auto ip = platform::net::resolve_ipv4(name);
    if (!ip) return false;
    *address = *ip;
    return true;
}

int32_t CtpExchange(int fd, const char* name, std::string* text, const char* extra_headers,
                    uint32_t timeout_ms) {
    std::vector<char> buffer(kExchangeBuffer + 1);
    RecvWithTimeout(fd, buffer.data(), kExchangeBuffer, 0);  // stale input
    // Copied because text is reused below for the reply or the failure reason.
    const std::string body = *text;
    std::vector<char> request(kCtpBufferSize + body.size());
    const int32_t head = CtpBuildRequest(request.data(), request.size(), name,
                                         static_cast<int32_t>(body.size()), extra_headers);
    if (head < 0) return kCtpInvalidParameter;
    std::memcpy(request.data() + head, body.data(), body.size());
    const size_t total = static_cast<size_t>(head) + body.size();
    platform::net::Socket borrowed(fd);
    const ssize_t sent = platform::net::send_all(borrowed, request.data(), total, kSendTimeoutMs);
    // Takes the descriptor back out of the wrapper before any return, so the caller's socket stays
    // open.
    borrowed.release();
    // A partly sent request counts as a failure too.
    if (sent != static_cast<ssize_t>(total)) {
        *text = "Socket error";
        return kCtpSocketError;
    }
    // Read until the framer has one whole reply (header block and
    // Content-Length bytes), so a reply that arrives in several segments is
    // read whole; a reply cut short is parsed as far as it goes.
    char* buf = buffer.data();
    int32_t held = 0;
    const ReplyFrameRules rules{"CTP/1.0", static_cast<size_t>(kExchangeBuffer - 1),
                                kCtpAnyBodySize};
    for (;;) {
        const ReplyFrame frame = CtpFrameReply({buf, static_cast<size_t>(held)}, rules);
        if (frame.status == ReplyFrameStatus::kBadLength) return kCtpOverflow;
        // Searched anew on each pass, as the first line end may arrive in a later segment; null
        // means no whole status line yet.
        char* eol = held > 0 ? std::strstr(buf, "\r\n") : nullptr;
        bool complete = frame.status != ReplyFrameStatus::kNeedMore;
        // With a head of 60 bytes and a content length of 100, the reply is complete once 160
        // bytes are held. Without a body the head alone is enough.
        if (frame.status == ReplyFrameStatus::kHead && frame.content_length > 0) {
            complete = held - static_cast<int64_t>(frame.head_bytes) >= frame.content_length;
        }
        // At most 3999 bytes are held, which leaves room for the terminator written after each
        // receive. A full buffer ends the reading and goes to the parser as it is.
        if (!complete && held < kExchangeBuffer - 1) {
            const int32_t n =
                RecvWithTimeout(fd, buf + held, kExchangeBuffer - 1 - held, timeout_ms);
            if (n == -2 && held == 0) {
                *text = "Timeout";
                return kCtpTimeout;
            }
            if (n < 0 && held == 0) {
                *text = "Socket error";
                return kCtpSocketError;
            }
            if (n == 0 && held == 0) {
                *text = "Socket error";
                return kCtpClosedByDevice;
            }
            if (n > 0) {
                held += n;
                buf[held] = '\0';
                continue;
            }
            // A reply cut short is parsed as far as it goes.
        }
        // Bytes came, but no line end among them, so there is no status line to parse.
        if (!eol) return kCtpBadAck;
        *eol = '\0';
        int32_t code = CtpParseStatusLine(buf, "CTP/1.0", text);
        // An interim reply is cut off the front and the loop goes on for the final one. With 150
        // bytes held and a head of 40, the 110 left move to the start together with their
        // terminator.
        if (code == kCtpReplyContinue) {
            if (frame.status != ReplyFrameStatus::kContinue) return kCtpReplyNoHeaderEnd;
            const int32_t rest = held - static_cast<int32_t>(frame.head_bytes);
            std::memmove(buf, buf + frame.head_bytes, static_cast<size_t>(rest) + 1);
            held = rest;
            continue;
        }
        if (code == kCtpOk || code == kCtpReplyUnavailable) {
            // Steps over the line end whose first byte was just overwritten. If nothing or a bare
            // line end follows, there are no headers to parse and text is not replaced by a body.
            char* rest = eol + 2;
            if (*rest && std::strcmp(rest, "\r\n") != 0) {
                CtpReplyHeaders headers;
                if (CtpParseHeaders(rest, &headers) != 0) return kCtpReplyNoHeaderEnd;
                if (code == kCtpReplyUnavailable && headers.retry_after > 0) {
                    code = CtpRetryAfterCode(headers.retry_after);
                }
                text->assign(headers.body);
            }
        }
        return code;
    }
}

int32_t CtpExchangeQuery(int fd, const char* name, std::string* text, devtext::KeyTable* table,
                         int32_t count, uint32_t flags, const char* extra_headers,
                         uint32_t timeout_ms) {
    const int32_t code = CtpExchange(fd, name, text, extra_headers, timeout_ms);
    // Keeps a reason such as "Timeout" from being parsed as arguments; the parser still runs, on
    // empty text. The returned code is that of the exchange alone.
    if (code < 0) text->clear();
    CtpParseArgs(text->data(), table, count, flags);
    return code;
}

}  // namespace zandor
