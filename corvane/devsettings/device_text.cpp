/*
 * Checks and cuts text by whole UTF-8 sequences and turns a device's bytes into UTF-8.
 */
#include "corvane/devsettings/device_text.h"

#include "platform/base/text.h"

namespace corvane::devsettings {

bool IsSingleLine(std::string_view text) {
    // The length 3 is needed: built from the literal alone, the view would end before the NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const size_t n = platform::text::utf8_sequence_length(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

std::string CutUtf8(std::string_view text, size_t max_bytes) {
    size_t end = 0;
    while (end < text.size()) {
        size_t n = platform::text::utf8_sequence_length(text.substr(end));
        if (n == 0) n = 1;  // not UTF-8: cut by bytes
        // With max_bytes 4, two three-byte characters give 3 bytes, because the second would reach
        // 6.
        if (end + n > max_bytes) break;
        end += n;
    }
    return std::string(text.substr(0, end));
}

std::string DeviceTextToUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    return platform::text::gbk_to_utf8(text);
}

}  // namespace corvane::devsettings
