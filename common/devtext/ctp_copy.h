// Bounded text copies and the check for values placed into command text.
#pragma once

#include <cstddef>
#include <string_view>

namespace devtext {

// Copies at most size - 1 characters of `source` and always terminates
// (nothing happens when size is 0). Returns the number of characters copied.
size_t CopyTextBounded(char* destination, const char* source, size_t size);
size_t CopyTextBounded(char* destination, std::string_view source, size_t size);

// Copies `source` into a fixed field only when it fits whole (length below
// `size`); an overlong value is refused, never cut. True when copied.
bool CopyTextExact(char* destination, std::string_view source, size_t size);

// A value that may be formatted into a command line or body: no CR, LF or
// NUL, and double quotes balanced, so it cannot add lines, end a quoted value
// early or cut the message short.
bool CtpIsSafeValue(std::string_view value);

}  // namespace devtext
