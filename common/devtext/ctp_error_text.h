// The texts of the library's result codes (exact, as devices and users know
// them; spelling kept).
#pragma once

#include <cstddef>
#include <cstdint>

namespace devtext {

// Text of `code`, looked up by its low 16 bits; nullptr when no row has it.
// A 503 code with a non-zero high half is formatted separately, see
// CtpErrorString.
const char* CtpErrorText(int32_t code);

// Number of rows in the text table.
size_t CtpErrorTextRows();

// Copies the text of `code` into `buffer` (at most size - 1 characters, always
// terminated when size > 0) and returns the stored length + 1; without a
// buffer returns the full text's length + 1. A code without a row gives an
// empty text and 1. A 503 code with a non-zero high half reads
// "Retry after <high half> seconds".
int32_t CtpErrorString(int32_t code, char* buffer, int32_t size);

}  // namespace devtext
