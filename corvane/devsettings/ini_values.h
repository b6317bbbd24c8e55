// Reading one loaded exchange file the way the profile functions read it,
// so a file of many keys is loaded once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/ini_document.h"

namespace corvane::devsettings {

// GetPrivateProfileInt on a loaded file: `default_value` when the key is
// missing or empty.
inline int32_t ProfileInt(const platform::ini::IniDocument& doc, std::string_view section,
                          std::string_view key, int32_t default_value) {
    const auto value = doc.get(section, key);
    if (!value || platform::ini::trim_profile_space(*value).empty()) return default_value;
    return platform::ini::parse_profile_int(*value);
}

// The value's text, empty when missing, cut to `buffer_bytes` - 1 bytes as a
// fixed read buffer would.
inline std::string ProfileText(const platform::ini::IniDocument& doc, std::string_view section,
                               std::string_view key, size_t buffer_bytes) {
    std::string value = doc.get(section, key).value_or(std::string());
    if (buffer_bytes > 0 && value.size() > buffer_bytes - 1) value.resize(buffer_bytes - 1);
    return value;
}

}  // namespace corvane::devsettings
