/*
 * Splits a received byte stream into a reply head, its body and whatever follows. CtpFrameReply is
 * stateless and judges the head from the first byte each time, while ReplyFramer collects pieces
 * in held_ and calls it again after each one. Interim replies are cut from the front of held_
 * until a final head and its body are there. The finished or failed result is then kept in frame_,
 * on which feed, body and rest all depend.
 */
#include "common/devtext/reply_framer.h"

#include <strings.h>

#include <algorithm>

#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_reply.h"

namespace devtext {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlockEnd = "\r\n\r\n";
constexpr std::string_view kContentLength = "Content-Length";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A Content-Length value: decimal digits with blanks around them, within 64
// bits. Anything else (a sign, a letter, an overflow) is -1.
int64_t parse_length(std::string_view v) {
    while (!v.empty() && is_blank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && is_blank(v.back()))
        v.remove_suffix(1);
    if (v.empty()) return -1;
    int64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return -1;
        const int digit = c - '0';
        // Tests before multiplying, so n cannot overflow: after 922337203685477580 a final 7 still
        // fits (INT64_MAX), but an 8 gives -1.
        if (n > (INT64_MAX - digit) / 10) return -1;
        n = n * 10 + digit;
    }
    return n;
}

// The Content-Length of the header lines in `block` (each ended by CR LF):
// kCtpNoContentLength when absent, -2 when bad.
int64_t content_length(std::string_view block) {
    // Repeated headers are accepted when their values agree.
    int64_t found = kCtpNoContentLength;
    while (!block.empty()) {
        const size_t eol = block.find(kLineEnd);
        const std::string_view line = block.substr(0, eol);
        block.remove_prefix(eol == std::string_view::npos ? block.size() : eol + 2);
        const size_t colon = line.find(':');
        // The colon must stand right after the 14 letters of the name, which also ensures that
        // strncasecmp stays inside the line. Lines without a colon are skipped.
        if (colon != kContentLength.size() ||
            strncasecmp(line.data(), kContentLength.data(), kContentLength.size()) != 0) {
            continue;
        }
        const int64_t value = parse_length(line.substr(colon + 1));
        if (value < 0 || (found != kCtpNoContentLength && found != value)) return -2;
        found = value;
    }
    return found;
}

}  // namespace

ReplyFrame CtpFrameReply(std::string_view bytes, const ReplyFrameRules& rules) {
    ReplyFrame f;
    // Compares only what has arrived: with the prefix "CTP/1." the bytes "CT" wait for more, while
    // "HT" fails at once.
    const size_t compare = std::min(bytes.size(), rules.prefix.size());
    if (bytes.substr(0, compare) != rules.prefix.substr(0, compare)) {
        f.status = ReplyFrameStatus::kBadStatus;
        return f;
    }
    // The empty line must end within head_max even when more bytes are already held.
    const std::string_view window = bytes.substr(0, rules.head_max);
    const size_t status_end = window.find(kLineEnd);
    // Searching from the status line's own CR LF lets a reply without headers match, since that CR
    // LF is then the first half of the block end.
    const size_t block_end =
        status_end == std::string_view::npos ? status_end : window.find(kBlockEnd, status_end);
    if (block_end == std::string_view::npos) {
        if (bytes.size() >= rules.head_max) {
            f.status = ReplyFrameStatus::kHeadTooLong;
            f.status_line_ended = status_end != std::string_view::npos;
        }
        return f;
    }
    // The status line ends at its first NUL too, as a text line would.
    const std::string line(bytes.substr(0, status_end));
    f.code = CtpParseStatusLine(line.c_str(), std::string(rules.prefix).c_str(), &f.reason);
    if (f.code == kCtpBadAck) {
        f.status = ReplyFrameStatus::kBadStatus;
        return f;
    }
    f.head_bytes = block_end + kBlockEnd.size();
    if (f.code == kCtpReplyContinue) {
        f.status = ReplyFrameStatus::kContinue;
        return f;
    }
    // Keeps the CR LF of the last header line; without headers the length is 0.
    f.content_length =
        content_length(bytes.substr(status_end + 2, block_end + 2 - (status_end + 2)));
    // -2 stays internal: callers see the usual "absent" value together with kBadLength.
    if (f.content_length == -2) {
        f.content_length = kCtpNoContentLength;
        f.status = ReplyFrameStatus::kBadLength;
    } else if (f.content_length > rules.body_max) {
        f.status = ReplyFrameStatus::kBodyTooLarge;
    } else {
        f.status = ReplyFrameStatus::kHead;
    }
    return f;
}

// Appending to held_ may move its storage, so views taken from body() or rest() must not be used
// after another call. After a failure, new bytes are dropped.
ReplyFrameStatus ReplyFramer::feed(std::string_view bytes) {
    switch (frame_.status) {
        case ReplyFrameStatus::kNeedMore:
            break;
        case ReplyFrameStatus::kComplete:
            held_.append(bytes);  // stream bytes after the reply
            return frame_.status;
        default:
            return frame_.status;
    }
    held_.append(bytes);
    return step();
}

ReplyFrameStatus ReplyFramer::step() {
    for (;;) {
        const ReplyFrame f = CtpFrameReply(held_, rules_);
        if (f.status == ReplyFrameStatus::kContinue) {
            // A "100" head is at least its empty line long, so every pass shortens held_ and the
            // loop ends. The final reply may already follow in the same piece.
            held_.erase(0, f.head_bytes);
            continue;
        }
        if (f.status == ReplyFrameStatus::kHead) {
            const uint64_t body =
                f.content_length > 0 ? static_cast<uint64_t>(f.content_length) : 0;
            // Cannot wrap, because the head was found within held_. frame_ is left untouched here,
            // so frame() shows nothing of the head until the body is whole.
            if (held_.size() - f.head_bytes < body) return ReplyFrameStatus::kNeedMore;
            frame_ = f;
            frame_.status = ReplyFrameStatus::kComplete;
            return frame_.status;
        }
        // Storing a failure is what makes feed repeat it; a stored kNeedMore lets feed go on.
        frame_ = f;
        return f.status;
    }
}

std::string_view ReplyFramer::body() const {
    if (frame_.status != ReplyFrameStatus::kComplete) return {};
    const size_t length =
        frame_.content_length > 0 ? static_cast<size_t>(frame_.content_length) : 0;
    return std::string_view(held_).substr(frame_.head_bytes, length);
}

std::string_view ReplyFramer::rest() const {
    if (frame_.status != ReplyFrameStatus::kComplete) return {};
    const size_t length =
        frame_.content_length > 0 ? static_cast<size_t>(frame_.content_length) : 0;
    return std::string_view(held_).substr(frame_.head_bytes + length);
}

}  // namespace devtext
