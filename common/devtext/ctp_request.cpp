/*
 * Builds CTP request headers and turns a typed command line into a request name and body.
 * CtpBuildRequest writes the header block, and CtpAppendCookie can then extend it in the same
 * buffer. CtpLineToRequest takes the first word as the name and lets CtpNextArg hand over one
 * argument at a time, each becoming a body line.
 */
#include "common/devtext/ctp_request.h"

#include <cstdio>
#include <cstring>

#include "common/devtext/ctp_copy.h"

namespace devtext {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

int32_t checked(int n, size_t size) {
    // snprintf returns the length it needed, so a result equal to size already means that the last
    // character was lost to the terminator.
    return n < 0 || static_cast<size_t>(n) >= size ? -1 : n;
}

}  // namespace

int32_t CtpBuildRequest(char* buffer, size_t size, const char* name, int32_t body_length,
                        const char* extra_headers) {
    // Each extra header line must bring its own CR LF; the formats below add only the one that
    // ends the block.
    const bool extra = extra_headers && *extra_headers;
    int n;
    if (body_length > 0 && extra) {
        n = std::snprintf(buffer, size, "CMD %s CTP/1.0\r\nContent-Length: %d\r\n%s\r\n", name,
                          body_length, extra_headers);
    } else if (body_length > 0) {
        n = std::snprintf(buffer, size, "CMD %s CTP/1.0\r\nContent-Length: %d\r\n\r\n", name,
                          body_length);
    } else if (extra) {
        n = std::snprintf(buffer, size, "CMD %s CTP/1.0\r\n%s\r\n", name, extra_headers);
    } else {
        n = std::snprintf(buffer, size, "CMD %s CTP/1.0\r\n\r\n", name);
    }
    return checked(n, size);
}

int32_t CtpAppendCookie(char* buffer, size_t size, int32_t header_length, const char* client_id) {
    if (header_length < 2 || static_cast<size_t>(header_length) > size) return -1;
    // Backs up over the CR LF of the empty line, so the cookie joins the headers and a new empty
    // line follows it. header_length must therefore count that final CR LF.
    const size_t at = static_cast<size_t>(header_length) - 2;
    int n = std::snprintf(buffer + at, size - at, "Cookie: cltid=%s\r\n\r\n", client_id);
    if (checked(n, size - at) < 0) return -1;
    return static_cast<int32_t>(at) + n;
}

std::string_view CtpNextArg(CtpArgCursor& cursor) {
    const char* p = cursor.position;
    if (!p) return {};
    while (is_space(*p))
        ++p;
    // An argument must start with a dash; any other text ends the walk for good.
    if (*p != '-') {
        cursor.position = nullptr;
        return {};
    }
    const char* start = p;
    while (*p && *p != ' ')
        ++p;
    const char* key_end = p;
    while (*p == ' ')
        ++p;
    // A key followed by another dash has no value, so "-a -5" yields two arguments.
    if (*p == '\0' || *p == '-') {
        cursor.position = p;
        return {start, static_cast<size_t>(key_end - start)};
    }
    if (*p == '"') {
        // Quotes stay in the argument and protect spaces: -name "Gate 1" is one piece. Without a
        // closing quote the value runs to the end of the text.
        const char* close = std::strchr(p + 1, '"');
        p = close ? close + 1 : p + std::strlen(p);
    } else {
        while (*p && *p != ' ')
            ++p;
    }
    cursor.position = p;
    return {start, static_cast<size_t>(p - start)};
}

bool CtpLineToRequest(std::string_view line, std::string* name, std::string* body) {
    if (!CtpIsSafeValue(line)) return false;
    const std::string text(line);
    const char* p = text.c_str();
    while (is_space(*p))
        ++p;
    const char* name_start = p;
    while (*p && !is_space(*p))
        ++p;
    if (p == name_start) return false;
    name->assign(name_start, p);
    body->clear();
    // The cursor and its tokens point into the local copy, so each token is appended to the body
    // before the copy goes away.
    CtpArgCursor cursor{p};
    for (std::string_view token = CtpNextArg(cursor); !token.empty(); token = CtpNextArg(cursor)) {
        body->append(token);
        body->append("\r\n");
    }
    // The empty line ends the list; a command without arguments keeps an empty body.
    if (!body->empty()) body->append("\r\n");
    return true;
}

}  // namespace devtext
