// Building CTP/1.0 requests, and turning a one-line command into a request
// body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace devtext {

// Requests and replies on a connection go through buffers of this size.
inline constexpr size_t kCtpBufferSize = 5000;

// The fixed keep-alive request (25 bytes).
inline constexpr std::string_view kCtpKeepAliveRequest = "CMD keepalive CTP/1.0\r\n\r\n";

// Writes the request line and header block for command `name` into `buffer`:
//   "CMD <name> CTP/1.0\r\n", "Content-Length: <n>\r\n" when body_length > 0,
//   the extra header lines as given (each ended by CR LF), and an empty line.
// The caller appends the body. Returns the bytes written (terminated), or -1
// when they do not fit in `size`.
int32_t CtpBuildRequest(char* buffer, size_t size, const char* name, int32_t body_length,
                        const char* extra_headers);

// Replaces the final CR LF of a header block of `header_length` bytes by
// "Cookie: cltid=<client_id>\r\n\r\n", so the cookie is the last header.
// Returns the new length, or -1 when it does not fit.
int32_t CtpAppendCookie(char* buffer, size_t size, int32_t header_length, const char* client_id);

// Cursor of the command-line tokenizer; one per conversion, so conversions on
// different threads do not interfere.
struct CtpArgCursor {
    const char* position = nullptr;
};

// Next token of a command line: skips white space; a token starts with "-"
// (else the list ends); the key runs to the next space; a following "-" means
// no value; a value opening with a double quote runs to the closing quote,
// quotes included; any other value runs to the next space. Returns the token
// (key, spaces and value as written) or an empty view at the end.
std::string_view CtpNextArg(CtpArgCursor& cursor);

// Splits a one-line command into its name (first word) and a request body: one
// line + CR LF per token, and a final CR LF when the body is not empty.
// False when the line is not a safe value (CR, LF, NUL, unbalanced quote) or
// has no command name.
bool CtpLineToRequest(std::string_view line, std::string* name, std::string* body);

}  // namespace devtext
