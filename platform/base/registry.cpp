/*
 * Stores typed values as text in an INI file, all under one key path. The type travels as a
 * prefix: the number 26 is written as "dword:0000001a" and the string 26 as "sz:26". Setters add
 * the prefix, while the getters and type_of fetch the text through raw and check it, so text with
 * neither prefix reads as absent.
 */
#include "platform/base/registry.h"

#include <cstdio>

#include "platform/base/hex.h"
#include "platform/base/paths.h"

namespace platform::registry {

namespace {

constexpr std::string_view kStringTag = "sz:";
constexpr std::string_view kDwordTag = "dword:";

}  // namespace

RegistryKey::RegistryKey(std::filesystem::path file, std::string key_path)
    : file_(std::move(file)), key_path_(std::move(key_path)) {}

RegistryKey RegistryKey::ocx() {
    std::filesystem::path dir = paths::config_dir();
    return RegistryKey(dir.empty() ? std::filesystem::path() : dir / kRegistryFileName,
                       std::string(kOcxKey));
}

std::optional<std::string> RegistryKey::raw(std::string_view name) const {
    if (file_.path().empty()) return std::nullopt;
    return file_.find(key_path_, name);
}

// A dword whose digits do not parse is reported as kNone, in line with get_dword returning nothing
// for it.
ValueType RegistryKey::type_of(std::string_view name) const {
    auto v = raw(name);
    if (!v) return ValueType::kNone;
    std::string_view s(*v);
    if (s.starts_with(kStringTag)) return ValueType::kString;
    if (s.starts_with(kDwordTag) && parse_hex_u32(s.substr(kDwordTag.size()))) {
        return ValueType::kDword;
    }
    return ValueType::kNone;
}

std::optional<std::string> RegistryKey::get_string(std::string_view name, size_t max_bytes) const {
    auto v = raw(name);
    if (!v || !std::string_view(*v).starts_with(kStringTag)) return std::nullopt;
    std::string value = v->substr(kStringTag.size());
    // The limit is exclusive, like a buffer that also holds a terminator: 4 bytes need max_bytes
    // of at least 5. A longer value is refused, not cut.
    if (value.size() >= max_bytes) return std::nullopt;
    return value;
}

std::optional<uint32_t> RegistryKey::get_dword(std::string_view name) const {
    auto v = raw(name);
    if (!v || !std::string_view(*v).starts_with(kDwordTag)) return std::nullopt;
    return parse_hex_u32(std::string_view(*v).substr(kDwordTag.size()));
}

bool RegistryKey::set_string(std::string_view name, std::string_view value) {
    return file_.set(key_path_, name, std::string(kStringTag) + std::string(value)) ==
           ini::IniResult::kOk;
}

bool RegistryKey::set_dword(std::string_view name, uint32_t value) {
    // The longest text is 6 prefix characters, 8 digits and the NUL, 15 bytes in all.
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return file_.set(key_path_, name, text) == ini::IniResult::kOk;
}

bool RegistryKey::remove(std::string_view name) {
    return file_.remove_key(key_path_, name) == ini::IniResult::kOk;
}

}  // namespace platform::registry
