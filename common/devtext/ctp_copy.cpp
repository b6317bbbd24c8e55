/*
 * Copies text into fixed-size fields, either cutting it to fit or refusing it, and checks values
 * meant for command text. The cutting copies reserve one byte for the terminator and stop at a
 * NUL.
 */
#include "common/devtext/ctp_copy.h"

#include <algorithm>
#include <cstring>

namespace devtext {

size_t CopyTextBounded(char* destination, const char* source, size_t size) {
    if (size == 0) return 0;
    size_t n = 0;
    if (source) n = strnlen(source, size - 1);
    // Source and destination may overlap, which memcpy would not allow.
    std::memmove(destination, source ? source : "", n);
    destination[n] = '\0';
    return n;
}

size_t CopyTextBounded(char* destination, std::string_view source, size_t size) {
    if (size == 0) return 0;
    size_t n = std::min(source.size(), size - 1);
    // A view may hold a NUL; the field keeps what comes before it.
    if (const void* nul = std::memchr(source.data(), '\0', n)) {
        n = static_cast<size_t>(static_cast<const char*>(nul) - source.data());
    }
    std::memmove(destination, source.data(), n);
    destination[n] = '\0';
    return n;
}

bool CopyTextExact(char* destination, std::string_view source, size_t size) {
    // A NUL is refused because the copy below would silently cut the value there.
    if (source.size() >= size || source.find('\0') != std::string_view::npos) return false;
    CopyTextBounded(destination, source, size);
    return true;
}

bool CtpIsSafeValue(std::string_view value) {
    size_t quotes = 0;
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
        if (c == '"') ++quotes;
    }
    return quotes % 2 == 0;
}

}  // namespace devtext
