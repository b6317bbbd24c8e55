// Parsing the status line and header block of a CTP/1.0 reply.
#pragma once

#include <cstdint>
#include <string>

namespace devtext {

// The parsed header block; text pointers point into the received text, whose
// lines are cut in place with NUL bytes.
struct CtpReplyHeaders {
    int32_t content_length = 0;  // 0 when absent
    int32_t keep_alive = 0;      // "Connection: Keep-Alive"
    int32_t chunked = 0;         // "Transfer-Encoding: chunked"
    int32_t retry_after = 0;     // seconds
    int32_t sequence = 0;        // "CSeq"
    const char* host = nullptr;
    const char* content_type = nullptr;
    const char* accept_charset = nullptr;
    const char* accept_language = nullptr;
    const char* cookie = nullptr;
    const char* authorization = nullptr;
    const char* session = nullptr;
    const char* transport = nullptr;
    char* body = nullptr;  // first byte after the empty line
};

// Compares `prefix` with the start of `line`, reads the decimal code found one
// character after the prefix, and stores the rest of the line after the code
// (the reason, with its leading space) in `reason`. Returns 0 for 200, the
// code for 100 to 999, and 3 for a prefix mismatch or a code out of range.
int32_t CtpParseStatusLine(const char* line, const char* prefix, std::string* reason);

// Parses the header block at `text` (the bytes after the status line's CR LF)
// into `headers`, cutting lines in place. Returns 0, or 400 when the text is
// not empty and holds no empty line. An empty text gives 0 with the body at
// the text.
int32_t CtpParseHeaders(char* text, CtpReplyHeaders* headers);

}  // namespace devtext
