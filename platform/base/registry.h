// A small typed value store standing in for one registry key (the video
// control's `Software\ZEP\OCX`).
//
// The values of a key live in one INI file, in the section named by the key
// path; each value is a line "name=sz:<text>" (REG_SZ) or
// "name=dword:<8 hex digits>" (REG_DWORD, as .reg files write it). Reading a
// value that is missing, of the other type or malformed gives nothing, so the
// caller's default applies. Writes are atomic (see IniFile). A string value
// cannot hold a line break or a NUL (refused, as IniFile refuses it), and
// white space at its end is not kept.
//
// The key of the video control lives per user in the config folder
// ("registry.ini"), not per machine: every user keeps his own folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/ini.h"

namespace platform::registry {

enum class ValueType { kNone = 0, kString, kDword };

inline constexpr std::string_view kOcxKey = "Software\\ZEP\\OCX";
inline constexpr const char* kRegistryFileName = "registry.ini";

class RegistryKey {
public:
    RegistryKey(std::filesystem::path file, std::string key_path);

    // `Software\ZEP\OCX` in the user's config folder.
    static RegistryKey ocx();

    ValueType type_of(std::string_view name) const;
    // A REG_SZ value. With `max_bytes`, a value that needs more bytes than
    // that with its terminating NUL reads as nothing (as a fixed buffer
    // refuses it).
    std::optional<std::string> get_string(std::string_view name, size_t max_bytes = SIZE_MAX) const;
    std::optional<uint32_t> get_dword(std::string_view name) const;

    bool set_string(std::string_view name, std::string_view value);
    bool set_dword(std::string_view name, uint32_t value);
    bool remove(std::string_view name);

private:
    std::optional<std::string> raw(std::string_view name) const;

    ini::IniFile file_;
    std::string key_path_;
};

}  // namespace platform::registry
