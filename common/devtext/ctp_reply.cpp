/*
 * Reads a device reply in two steps: CtpParseStatusLine takes the code and reason from the first
 * line, and CtpParseHeaders then cuts the header block into NUL-terminated names and values.
 * Numbers and flags are converted, while other known headers become pointers into the received
 * text, so that buffer must stay alive and unchanged while they are used. Unknown names are
 * ignored, and a repeated header overwrites the earlier value.
 */
#include "common/devtext/ctp_reply.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/devtext/ctp_codes.h"

namespace devtext {

namespace {

// Decimal value of a header, clamped to the i32 range.
int32_t header_int(const char* value) {
    errno = 0;
    long long v = std::strtoll(value, nullptr, 10);
    // Text without leading digits gives 0, the same as an absent header.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t CtpParseStatusLine(const char* line, const char* prefix, std::string* reason) {
    const size_t prefix_length = std::strlen(prefix);
    if (std::strncmp(line, prefix, prefix_length) != 0) return kCtpBadAck;
    const size_t line_length = std::strlen(line);
    if (line_length <= prefix_length) return kCtpBadAck;
    // Steps over one character after the prefix, whatever it is. The length check above keeps this
    // from passing the terminator.
    const char* p = line + prefix_length + 1;
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* digits = p;
    long code = 0;
    // Eight digits at most keep the sum within a 32-bit long; longer numbers fail the range check
    // anyway.
    while (std::isdigit(static_cast<unsigned char>(*p)) && p - digits < 8) {
        code = code * 10 + (*p - '0');
        ++p;
    }
    if (p == digits || code < 100 || code > 999) return kCtpBadAck;
    // "CTP/1.0 404 Not Found" with prefix "CTP/1.0" returns 404 and leaves " Not Found" here.
    if (reason) reason->assign(p);
    return code == kCtpReplyOk ? kCtpOk : static_cast<int32_t>(code);
}

int32_t CtpParseHeaders(char* text, CtpReplyHeaders* headers) {
    *headers = CtpReplyHeaders{};
    if (*text == '\0') {
        headers->body = text;
        return 0;
    }
    char* end;
    if (text[0] == '\r' && text[1] == '\n') {
        end = text;  // no header lines at all
    } else {
        end = std::strstr(text, "\r\n\r\n");
        if (!end) return kCtpReplyNoHeaderEnd;
        // In "A: 1", CR LF, CR LF, "xyz" the search finds offset 4, so end is 6 and the body
        // starts at 8.
        end += 2;  // the last header line keeps its own CR LF
    }
    headers->body = end + 2;
    *end = '\0';
    // The NUL just written at end keeps the searches below from running into the body.
    char* line = text;
    while (line < end) {
        char* eol = std::strstr(line, "\r\n");
        if (!eol || eol > end) eol = end;
        *eol = '\0';
        char* colon = std::strchr(line, ':');
        // A line without a colon is skipped without an error.
        if (colon) {
            *colon = '\0';
            char* value = colon + 1;
            while (*value == ' ' || *value == '\t')
                ++value;
            const char* name = line;
            if (!strcasecmp(name, "Content-Length")) {
                headers->content_length = header_int(value);
            } else if (!strcasecmp(name, "Connection")) {
                // The whole value must match apart from case; a list of several options does not
                // count.
                headers->keep_alive = !strcasecmp(value, "Keep-Alive");
            } else if (!strcasecmp(name, "Transfer-Encoding")) {
                headers->chunked = !strcasecmp(value, "chunked");
            } else if (!strcasecmp(name, "Retry-After")) {
                headers->retry_after = header_int(value);
            } else if (!strcasecmp(name, "CSeq")) {
                headers->sequence = header_int(value);
            } else if (!strcasecmp(name, "Host")) {
                headers->host = value;
            } else if (!strcasecmp(name, "Content-Type")) {
                headers->content_type = value;
            } else if (!strcasecmp(name, "Accept-Charset")) {
                headers->accept_charset = value;
            } else if (!strcasecmp(name, "Accept-Language")) {
                headers->accept_language = value;
            } else if (!strcasecmp(name, "Cookie")) {
                headers->cookie = value;
            } else if (!strcasecmp(name, "Authorization")) {
                headers->authorization = value;
            } else if (!strcasecmp(name, "Session")) {
                headers->session = value;
            } else if (!strcasecmp(name, "Transport")) {
                headers->transport = value;
            }
        }
        line = eol + 2;
    }
    return 0;
}

}  // namespace devtext
