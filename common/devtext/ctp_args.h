// The body parser: key lines of a reply body into a caller's key table.
#pragma once

#include <cstdint>

#include "common/devtext/ctp_records.h"

namespace devtext {

enum CtpArgsFlags : uint32_t {
    kCtpArgsCaseSensitive = 1,  // else keys compare case-insensitively
    kCtpArgsKeepOld = 2,        // else destinations are cleared first
    kCtpArgsNulLines = 4,       // lines are NUL-separated, the list ends at an empty string
};

// Parses the body lines of `text` (cut in place) into the table and returns
// the number of lines that matched a key. Without kCtpArgsNulLines, lines end
// with CR LF and the text ends at the first empty line or at the last CR LF.
// A line is "[-]key<sep>value" where the separator is white space, ":" or "=";
// trailing white space and double quotes are stripped; integers are read with
// automatic base (decimal, "0x" hexadecimal, leading "0" octal).
int32_t CtpParseArgs(char* text, CtpKeyTable* table, int32_t count, uint32_t flags);

// The integer value of a body value with automatic base, wrapped to 32 bits.
int32_t CtpParseInt(const char* value);

}  // namespace devtext
