// INI files by path: reads with the rules of `IniDocument`, atomic writes.
//
// Every read loads the file afresh (another writer may have replaced it). A
// missing file reads as empty. A file that exists but cannot be read (no
// permission, not a regular file, larger than `kMaxIniFileBytes`) also reads
// as empty, but no edit is written to it: a write never replaces a file whose
// content it could not read.
//
// Writes are atomic and serialised: the edit is applied under a process-wide
// lock for that path to the file as it is on disk, the result is written to a
// temporary file in the same folder, flushed with fsync and renamed over the
// file, so a reader sees the old or the new file and never a part of one. The
// new file keeps the old one's permission bits; a new file gets mode 0600. A
// symbolic link is followed and its target replaced. An edit that changes
// nothing writes nothing (deleting from a missing file creates no file).
//
// A file the user made read-only (no write bit, or not writable by this
// process) is never replaced: an edit that would change it writes nothing,
// and the first such edit of a file says so in one line on stderr.
//
// All members may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ini_document.h"

namespace platform::ini {

inline constexpr size_t kMaxIniFileBytes = 16u * 1024 * 1024;

enum class IniResult {
    kOk = 0,
    kInvalidArgument,  // a name or value the file cannot hold (see IniDocument)
    kUnreadable,       // the file exists but could not be read; nothing written
    kWriteFailed,      // the folder or the disk refused; the old file is intact
    kReadOnly,         // the file is read-only; nothing written
};

class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // The file as it is now; nothing when it exists but cannot be read.
    std::optional<IniDocument> load() const;

    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    std::string get_string(std::string_view section, std::string_view key,
                           std::string_view default_value = {}) const;
    // GetPrivateProfileInt: `default_value` when the key is missing or empty,
    // else `parse_profile_int` of the value.
    int32_t get_int(std::string_view section, std::string_view key, int32_t default_value) const;
    std::vector<std::string> section_names() const;
    std::vector<std::string> key_names(std::string_view section) const;

    IniResult set(std::string_view section, std::string_view key, std::string_view value);
    IniResult set_int(std::string_view section, std::string_view key, int64_t value);
    IniResult remove_key(std::string_view section, std::string_view key);
    IniResult remove_section(std::string_view section);
    // Several edits as one atomic write. `edit` returns false to write
    // nothing (kInvalidArgument).
    IniResult update(const std::function<bool(IniDocument&)>& edit);

private:
    std::filesystem::path path_;
};

}  // namespace platform::ini
