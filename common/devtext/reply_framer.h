// Framing of one device reply without I/O: bytes in; the status line, the
// header block's length, the Content-Length and the body out. Interim
// "100 Continue" replies, the Content-Length rules and the size limits live
// here only; the readers add the receiving and their own result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace devtext {

inline constexpr int64_t kCtpNoContentLength = -1;
inline constexpr int64_t kCtpAnyBodySize = INT64_MAX;

enum class ReplyFrameStatus {
    kNeedMore,      // the head (or, for ReplyFramer, the body) is not whole yet
    kContinue,      // an interim "100" reply of `head_bytes`: drop it, frame again
    kHead,          // the final reply's head is whole (CtpFrameReply)
    kComplete,      // head and Content-Length body are held (ReplyFramer)
    kBadStatus,     // not the protocol's prefix, or no code from 100 to 999
    kHeadTooLong,   // no empty line within the head limit
    kBadLength,     // Content-Length negative, not a number, beyond 64 bits or
                    // given twice with different values
    kBodyTooLarge,  // Content-Length above the body limit
};

struct ReplyFrameRules {
    std::string_view prefix;  // the status line's start, "CTP/1." or "CTP/1.0"
    size_t head_max;          // bytes a status line and header block may take
    int64_t body_max;         // the largest Content-Length taken
};

struct ReplyFrame {
    ReplyFrameStatus status = ReplyFrameStatus::kNeedMore;
    size_t head_bytes = 0;  // status line, header lines and empty line
    int32_t code = 0;       // as CtpParseStatusLine gives it (0 for 200)
    std::string reason;     // the status line after the code
    int64_t content_length = kCtpNoContentLength;
    bool status_line_ended = false;  // kHeadTooLong: the status line had its CR LF
};

// Frames the head of the reply that starts at `bytes[0]`.
ReplyFrame CtpFrameReply(std::string_view bytes, const ReplyFrameRules& rules);

// The framer over a stream of received pieces: holds them until one final
// reply (interim replies dropped) and its Content-Length body are whole.
class ReplyFramer {
public:
    explicit ReplyFramer(const ReplyFrameRules& rules) : rules_(rules) {}

    // Takes received bytes. Returns kNeedMore, kComplete or a failure, which
    // stays the answer to further bytes.
    ReplyFrameStatus feed(std::string_view bytes);

    const ReplyFrame& frame() const { return frame_; }
    // Once complete: the body (Content-Length bytes, none without it) and
    // the bytes that came after the reply.
    std::string_view body() const;
    std::string_view rest() const;

private:
    ReplyFrameStatus step();

    ReplyFrameRules rules_;
    std::string held_;
    ReplyFrame frame_;
};

}  // namespace devtext
