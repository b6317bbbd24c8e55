/*
 * Reads and writes the control's per-user settings, opening the registry key anew in every
 * function and caching nothing here. Both folder getters share one helper that picks the stored
 * text or the default, maps it and tries to create the folder. Both setters share another that
 * stores the text unmapped, so mapping happens on reading. The duration and the rendezvous server
 * are read directly, with their own fallbacks.
 */
#include "veltro/control/control_folders.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/base/paths.h"
#include "platform/base/registry.h"

namespace veltro::control {
namespace {

// An empty text stays empty, because adding a slash would turn it into the root folder "/".
std::string with_trailing_slash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string read_folder(std::string_view value_name, std::string_view default_value) {
    const platform::registry::RegistryKey key = platform::registry::RegistryKey::ocx();
    std::optional<std::string> stored = key.get_string(value_name, kFolderValueMaxBytes);
    if (!stored || stored->empty()) stored = std::string(default_value);
    std::filesystem::path mapped = platform::paths::from_windows(*stored);
    // A stored text can be non-empty and still map to nothing, so the default gets a second chance
    // here.
    if (mapped.empty()) mapped = platform::paths::from_windows(default_value);
    std::string folder = with_trailing_slash(mapped.string());
    // One level only, as the folder was always made: a missing parent stays
    // missing and the folder with it.
    std::error_code ignored;
    // The error_code overload keeps a failure from throwing. The path is returned either way, so a
    // caller cannot take it as proof that the folder exists.
    std::filesystem::create_directory(mapped, ignored);
    return folder;
}

bool write_folder(std::string_view value_name, std::string_view folder) {
    // Refusing an empty folder leaves the stored value untouched.
    if (folder.empty()) return false;
    platform::registry::RegistryKey key = platform::registry::RegistryKey::ocx();
    return key.set_string(value_name, with_trailing_slash(std::string(folder)));
}

}  // namespace

std::string VideoDir() {
    return read_folder(kVideoDirValue, kDefaultVideoDir);
}

std::string PictureDir() {
    return read_folder(kPictureDirValue, kDefaultPictureDir);
}

uint32_t RecordDurationSeconds() {
    const platform::registry::RegistryKey key = platform::registry::RegistryKey::ocx();
    const std::optional<uint32_t> seconds = key.get_dword(kRecordDurationValue);
    return seconds && *seconds != 0 ? *seconds : kDefaultRecordDurationSeconds;
}

std::string RendezvousServer() {
    const platform::registry::RegistryKey key = platform::registry::RegistryKey::ocx();
    // A missing value and a stored empty text look the same to the caller. The byte limit is the
    // one used for folders.
    return key.get_string(kRendezvousServerValue, kFolderValueMaxBytes).value_or(std::string());
}

bool SetVideoDir(std::string_view folder) {
    return write_folder(kVideoDirValue, folder);
}

bool SetPictureDir(std::string_view folder) {
    return write_folder(kPictureDirValue, folder);
}

}  // namespace veltro::control
