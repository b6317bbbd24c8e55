// The update service's replies: lines "REPLY <text>" ended by LF. "OK"
// accepts, "Continue" (any case) announces a further line, any other text
// refuses. No I/O: bytes in, a result out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zandor {

class Pk2ReplyParser {
public:
    static constexpr int32_t kNeedMore = INT32_MIN;
    // A line longer than this, or a reply longer than kMaxReplyBytes, is a bad
    // reply.
    static constexpr size_t kMaxLineBytes = 199;
    static constexpr size_t kMaxReplyBytes = 4096;

    // Takes received bytes; returns 0 (accepted), 1 (refused), -3 (a line not
    // starting with "REPLY ", or too long), or kNeedMore while no line
    // decides: a line is complete only with its LF, so a reply split across
    // receives reads the same as one that came whole.
    int32_t feed(const char* data, size_t length);

private:
    std::string pending_;
    size_t total_ = 0;
};

}  // namespace zandor
