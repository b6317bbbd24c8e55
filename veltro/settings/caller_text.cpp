/*
 * Scans caller texts for the bytes that device commands cannot carry.
 */
#include "veltro/settings/caller_text.h"

namespace veltro::settings {

bool is_single_line(std::string_view text) {
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool is_credential(std::string_view text) {
    return is_single_line(text) && text.find(':') == std::string_view::npos;
}

}  // namespace veltro::settings
