/*
 * Reads one reply in two stages, the head first and then the body in one of three forms. run
 * frames the head, passes over interim replies and hands over to body, which moves the body to the
 * buffer start and picks sized_body, chunked_body or line_body. They share buf_ and held_, the
 * count of bytes in it, which must not exceed kCapacity. Each path ends in finish, which moves the
 * result out, so a Reader serves one call. A failure midway does not take back what the callback
 * already got.
 */
#include "zandor/ctp/ctp_reply_reader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_reply.h"
#include "common/devtext/reply_framer.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

constexpr int32_t kCapacity = static_cast<int32_t>(kCtpBufferSize) - 1;  // room for a NUL
constexpr char kPrefix[] = "CTP/1.";
constexpr size_t kCookieChars = 19;

int32_t failure_code(int32_t received) {
    if (received == -2) return kCtpTimeout;
    if (received < 0) return kCtpSocketError;
    return kCtpClosedByDevice;
}

// Searches a range rather than a C string, and finds nothing while a CR is the last byte, so a
// pair split between two segments is seen once its LF arrives.
const char* find_crlf(const char* from, const char* end) {
    for (const char* p = from; p + 1 < end; ++p) {
        if (p[0] == '\r' && p[1] == '\n') return p;
    }
    return nullptr;
}

class Reader {
public:
    Reader(CtpByteSource& source, char* buffer, uint32_t timeout_ms,
           const CtpReplyCallbacks& callbacks)
        : source_(source), buf_(buffer), timeout_ms_(timeout_ms), cb_(callbacks) {}

    CtpReplyResult run(int32_t received) {
        held_ = received;
        for (;;) {
            if (held_ <= 0) return finish(failure_code(held_));
            // A status line and header block may arrive in several segments.
            ReplyFrame frame;
            while ((frame = CtpFrameReply({buf_, static_cast<size_t>(held_)}, rules())).status ==
                   ReplyFrameStatus::kNeedMore) {
                const int32_t n = source_.receive(buf_ + held_, kCapacity - held_, timeout_ms_);
                if (n <= 0) return finish(failure_code(n));
                held_ += n;
            }
            switch (frame.status) {
                case ReplyFrameStatus::kBadStatus:
                    return finish(kCtpBadAck);
                case ReplyFrameStatus::kHeadTooLong:
                    return finish(frame.status_line_ended ? kCtpReplyNoHeaderEnd : kCtpBadAck);
                case ReplyFrameStatus::kBadLength:
                case ReplyFrameStatus::kBodyTooLarge:
                    return finish(kCtpOverflow);
                default:
                    break;
            }
            // Set on every pass, so if the stream fails after an interim reply, the result carries
            // that reply's reason.
            result_.text = std::move(frame.reason);
            if (frame.status == ReplyFrameStatus::kContinue) {
                // Drop the interim reply only; a final reply in the same
                // segment is kept.
                const int32_t rest = held_ - static_cast<int32_t>(frame.head_bytes);
                std::memmove(buf_, buf_ + frame.head_bytes, static_cast<size_t>(rest));
                held_ = rest;
                // A failure here is stored in held_ and reported by the test at the top of the
                // loop.
                if (held_ == 0) held_ = source_.receive(buf_, kCapacity, timeout_ms_);
                continue;
            }
            buf_[held_] = '\0';
            // Found over the bytes held: a NUL inside the line must not hide it.
            char* status_end = const_cast<char*>(find_crlf(buf_, buf_ + held_));
            *status_end = '\0';
            const int32_t code = frame.code;
            content_length_ = frame.content_length;
            char* headers_text = status_end + 2;
            if (headers_text[0] == '\r' && headers_text[1] == '\n' &&
                headers_text + 2 == buf_ + held_) {
                return finish(code);
            }
            return body(code, headers_text);
        }
    }

private:
    CtpReplyResult finish(int32_t code) {
        result_.code = code;
        return std::move(result_);
    }

    bool deliver(const char* data, int32_t length) {
        return cb_.callback(data, length, cb_.context) != 0;
    }

    CtpReplyResult body(int32_t code, char* headers_text) {
        CtpReplyHeaders headers;
        if (CtpParseHeaders(headers_text, &headers) != 0) return finish(kCtpReplyNoHeaderEnd);
        // Taken before the move below overwrites the header text; at most 19 characters are kept.
        if (code == kCtpOk && headers.cookie) {
            result_.cookie.assign(headers.cookie, strnlen(headers.cookie, kCookieChars));
        }
        if (code == kCtpReplyUnavailable && headers.retry_after > 0) {
            code = CtpRetryAfterCode(headers.retry_after);
        }
        const int64_t length = content_length_;
        // Lengths are counted in 32 bits from here on (the callback's length
        // too): a larger one is a body that cannot be taken, not a wrapped
        // or clamped count.
        if (length > INT32_MAX) return finish(kCtpOverflow);
        // A refusal with headers but no body (503 with Retry-After) is
        // complete as it stands; it has no line-mode body to wait for.
        if (code != kCtpOk && length <= 0 && !headers.chunked) return finish(code);
        // Without a callback the body comes back as text, so it needs a length from 1 to 4999.
        // This also keeps line_body and chunked_body from running without a callback.
        if (!cb_.callback) {
            if (length <= 0 || length >= static_cast<int64_t>(kCtpBufferSize) || headers.chunked) {
                return finish(kCtpOverflow);
            }
        }
        // With the body starting at offset 120 and 200 bytes held, 80 move to the front. A
        // positive length takes precedence over chunked.
        const int32_t body_held = held_ - static_cast<int32_t>(headers.body - buf_);
        std::memmove(buf_, headers.body, static_cast<size_t>(body_held));
        held_ = body_held;
        if (length > 0) return sized_body(code, length);
        return headers.chunked ? chunked_body(code) : line_body(code);
    }

    // total counts the bytes received, delivered those handed out. With a callback each block
    // empties the buffer: for a length of 10000 with 3000 held, the blocks can be 3000, 4999 and
    // 2001. Without one the bytes gather in the buffer until the body is whole.
    CtpReplyResult sized_body(int32_t code, int64_t length) {
        int64_t total = held_;
        int64_t delivered = 0;
        for (;;) {
            if (cb_.callback && held_ > 0) {
                const int32_t give =
                    static_cast<int32_t>(std::min<int64_t>(held_, length - delivered));
                delivered += give;
                held_ = 0;
                if (give > 0 && !deliver(buf_, give)) return finish(code);
            }
            if (total >= length) break;
            const int32_t room = kCapacity - held_;
            // Never asks for more than the body still lacks, so what follows it stays in the
            // source.
            const int32_t due = static_cast<int32_t>(std::min<int64_t>(room, length - total));
            const int32_t n = source_.receive(buf_ + held_, due, timeout_ms_ / 2);
            if (n <= 0) return finish(failure_code(n));
            held_ += n;
            total += n;
        }
        if (!cb_.callback) result_.text.assign(buf_, static_cast<size_t>(length));
        return finish(code);
    }

    // Moves the unread rest to the buffer start and receives more. False with
    // the result set when nothing more can be had.
    bool refill(int32_t& pos, int32_t* code_out) {
        // Unread bytes start at pos, so with pos 4000 and 4999 held, 999 move and 4000 become
        // free. Pointers into the buffer are stale afterwards; callers search again from buf_ +
        // pos.
        std::memmove(buf_, buf_ + pos, static_cast<size_t>(held_ - pos));
        held_ -= pos;
        pos = 0;
        if (held_ >= kCapacity) {
            *code_out = kCtpOverflow;  // a line or chunk longer than the buffer
            return false;
        }
        const int32_t n = source_.receive(buf_ + held_, kCapacity - held_, kCtpBodyWaitMs);
        if (n <= 0) {
            *code_out = failure_code(n);
            return false;
        }
        held_ += n;
        return true;
    }

    // The body ends at an empty line. For "ab", CR LF, "cd" it delivers "ab", sets pos to 4 and
    // refills to complete the second line.
    CtpReplyResult line_body(int32_t code) {
        int32_t pos = 0;
        for (;;) {
            const char* eol = find_crlf(buf_ + pos, buf_ + held_);
            if (eol) {
                char* line = buf_ + pos;
                if (eol == line) return finish(code);
                const int32_t len = static_cast<int32_t>(eol - line);
                line[len] = '\0';
                pos += len + 2;
                if (!deliver(line, len)) return finish(code);
                continue;
            }
            int32_t failed;
            if (!refill(pos, &failed)) return finish(failed);
        }
    }

    CtpReplyResult chunked_body(int32_t code) {
        int32_t pos = 0;
        for (;;) {
            const char* eol = find_crlf(buf_ + pos, buf_ + held_);
            if (eol) {
                // Size lines are hexadecimal: "1a" at offset 0 means 26 bytes of data from offset
                // 4, and the next size line starts at 32, behind the chunk's own CR LF.
                const std::string size_text(static_cast<const char*>(buf_ + pos), eol);
                const unsigned long long size = std::strtoull(size_text.c_str(), nullptr, 16);
                if (size == 0) return finish(code);
                const int32_t data_at = static_cast<int32_t>(eol + 2 - buf_);
                if (size + 2 > static_cast<unsigned long long>(kCapacity - (data_at - pos))) {
                    return finish(kCtpOverflow);  // can never be held whole
                }
                const int32_t chunk = static_cast<int32_t>(size);
                // The chunk is delivered once its closing CR LF is held too. Until then pos stays
                // at the size line, which is read again after the refill.
                if (held_ - data_at >= chunk + 2) {
                    char* data = buf_ + data_at;
                    pos = data_at + chunk + 2;
                    // The end mark replaces the chunk's CR, not a data byte.
                    if (!cb_.raw) data[chunk] = '\0';
                    if (!deliver(data, chunk)) return finish(code);
                    continue;
                }
            }
            int32_t failed;
            if (!refill(pos, &failed)) return finish(failed);
        }
    }

    // The framing rules: a reply read without callback is held whole.
    ReplyFrameRules rules() const {
        // A callback lifts the body limit, since sized_body reuses the buffer block by block.
        return {kPrefix, static_cast<size_t>(kCapacity),
                cb_.callback ? kCtpAnyBodySize : kCapacity};
    }

    CtpByteSource& source_;
    char* buf_;
    const uint32_t timeout_ms_;
    const CtpReplyCallbacks& cb_;
    int32_t held_ = 0;
    int64_t content_length_ = kCtpNoContentLength;
    CtpReplyResult result_;
};

}  // namespace

// The buffer is overwritten while reading, and the result does not tell how many bytes behind the
// reply are left in it.
CtpReplyResult CtpReadReply(CtpByteSource& source, char* buffer, int32_t received,
                            uint32_t timeout_ms, const CtpReplyCallbacks& callbacks) {
    return Reader(source, buffer, timeout_ms, callbacks).run(received);
}

}  // namespace zandor
