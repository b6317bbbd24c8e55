/*
 * Answers the Windows profile calls from an INI file and packs results into the caller's fixed
 * buffers. Reads of text load the file afresh into an `IniDocument`, query it and pass the result
 * to `copy_value` for one string or `copy_list` for several. The integer read and the writes go
 * through `IniFile` instead. Nothing is kept between calls, so a read sees what the file holds at
 * that moment. The public functions reject a NULL buffer or size 0 first, because both copy
 * helpers write at least one byte.
 */
#include "platform/base/ini_profile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace platform::ini {

namespace {

// NULL, an empty name and a name that maps to an empty path give nothing, which readers treat as
// an empty file and the writer as failure.
std::optional<IniFile> open_file(const char* file) {
    if (!file || !*file) return std::nullopt;
    std::filesystem::path path = paths::from_windows(file);
    if (path.empty()) return std::nullopt;
    return IniFile(std::move(path));
}

// The file's content, or an empty document when it is missing or unreadable
// (both read as a file without sections).
IniDocument load(const char* file) {
    auto ini = open_file(file);
    if (!ini) return IniDocument();
    auto doc = ini->load();
    return doc ? std::move(*doc) : IniDocument();
}

// Without a NUL `find` gives npos and `substr` keeps the whole text.
std::string_view cut_at_nul(std::string_view s) {
    return s.substr(0, s.find('\0'));
}

// Drops trailing spaces only, not tabs. The view points into the caller's string, so it must be
// copied before that string goes away.
std::string_view default_of(const char* default_value) {
    std::string_view d = default_value ? default_value : "";
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    return d;
}

// One string with its NUL; cut to size - 1 bytes.
uint32_t copy_value(std::string_view text, char* buffer, uint32_t size) {
    // `size` must be at least 1, since `size - 1` would wrap at 0. "hello" with size 4 stores
    // "hel" and a NUL and returns 3.
    text = cut_at_nul(text);
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
}

// NUL-separated strings closed by a second NUL, cut as Windows cuts them.
uint32_t copy_list(const std::vector<std::string>& items, char* buffer, uint32_t size) {
    uint32_t left = size;
    size_t pos = 0;
    for (const std::string& item : items) {
        // A further string needs a byte of text, its own NUL and the closing NUL. Stopping here
        // also keeps `left - 2` from wrapping.
        if (left <= 2) break;
        std::string_view text = cut_at_nul(item);
        size_t n = std::min<size_t>(text.size(), left - 2);
        std::memcpy(buffer + pos, text.data(), n);
        buffer[pos + n] = '\0';
        left -= static_cast<uint32_t>(n + 1);
        pos += n + 1;
        if (left < 2) break;
    }
    buffer[pos] = '\0';
    // An empty list is also closed by two NULs when there is room for them.
    if (pos == 0 && size >= 2) buffer[1] = '\0';
    // With "ab" and "cdef", size 10 leaves `left` at 2 and returns 8. Size 8 cuts the second
    // string to "cde", leaves 1 and returns 6.
    if (left <= 1) {
        if (pos > 0) buffer[pos - 1] = '\0';
        return size >= 2 ? size - 2 : 0;
    }
    return size - left;
}

}  // namespace

uint32_t get_private_profile_string(const char* section, const char* key, const char* default_value,
                                    char* buffer, uint32_t size, const char* file) {
    if (!buffer || size == 0) return 0;
    IniDocument doc = load(file);
    if (!section) return copy_list(doc.section_names(), buffer, size);
    std::string_view def = default_of(default_value);
    if (!key) {
        std::vector<std::string> keys = doc.key_names(section);
        if (!keys.empty()) return copy_list(keys, buffer, size);
        uint32_t n = copy_value(def, buffer, size);
        // The default stands in for a list here, so it gets the second NUL if one fits: "ab" in 4
        // bytes is 'a', 'b', NUL, NUL, and the result is 2.
        if (n + 1 < size) buffer[n + 1] = '\0';
        return n;
    }
    std::optional<std::string> value = doc.get(section, key);
    // A key present with an empty value copies "", not the default.
    return copy_value(value ? std::string_view(*value) : def, buffer, size);
}

int32_t get_private_profile_int(const char* section, const char* key, int32_t default_value,
                                const char* file) {
    if (!section || !key) return default_value;
    auto ini = open_file(file);
    return ini ? ini->get_int(section, key, default_value) : default_value;
}

uint32_t get_private_profile_section(const char* section, char* buffer, uint32_t size,
                                     const char* file) {
    if (!buffer || size == 0) return 0;
    if (!section) return copy_list({}, buffer, size);
    return copy_list(load(file).section_lines(section), buffer, size);
}

uint32_t get_private_profile_section_names(char* buffer, uint32_t size, const char* file) {
    if (!buffer || size == 0) return 0;
    return copy_list(load(file).section_names(), buffer, size);
}

bool write_private_profile_string(const char* section, const char* key, const char* value,
                                  const char* file) {
    if (!section) return false;
    auto ini = open_file(file);
    if (!ini) return false;
    // Tested before `value`, so with both NULL the whole section goes.
    if (!key) return ini->remove_section(section) == IniResult::kOk;
    if (!value) return ini->remove_key(section, key) == IniResult::kOk;
    return ini->set(section, key, value) == IniResult::kOk;
}

}  // namespace platform::ini
