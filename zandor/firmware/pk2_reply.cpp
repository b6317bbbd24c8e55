/*
 * Collects received bytes until a whole line decides the reply, keeping an unfinished line in
 * pending_ for the next call. "REPLY Con" gives kNeedMore; "tinue\nREPLY OK\n" then passes over
 * the first line and gives 0.
 */
#include "zandor/firmware/pk2_reply.h"

#include <strings.h>

namespace zandor {

int32_t Pk2ReplyParser::feed(const char* data, size_t length) {
    total_ += length;
    pending_.append(data, length);
    size_t start = 0;
    for (size_t eol; (eol = pending_.find('\n', start)) != std::string::npos; start = eol + 1) {
        const std::string line = pending_.substr(start, eol - start);
        if (line.rfind("REPLY ", 0) != 0) return -3;
        const std::string text = line.substr(6);
        if (text == "OK") return 0;
        if (strcasecmp(text.c_str(), "Continue") != 0) return 1;
    }
    pending_.erase(0, start);
    // total_ also counts erased lines, so endless "Continue" lines end too.
    if (pending_.size() > kMaxLineBytes || total_ > kMaxReplyBytes) return -3;
    return kNeedMore;
}

}  // namespace zandor
