/*
 * Works out the folder and the file stem for a pane's media. The folder rule is string work alone;
 * the disk is touched only by make_media_folder, which the caller runs on the result.
 */
#include "veltro/ui/splitview/media_folders.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/base/paths.h"

namespace veltro {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Stops at one character, so "/" stays the root instead of becoming empty.
std::string_view without_trailing_separators(std::string_view path) {
    while (path.size() > 1 && is_separator(path.back()))
        path.remove_suffix(1);
    return path;
}

// Joins with '/', the separator of this platform.
std::string join(std::string_view base, std::string_view component) {
    std::string joined(base);
    if (!component.empty()) {
        joined += '/';
        joined += component;
    }
    return joined;
}

}  // namespace

std::string_view last_component(std::string_view path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

// With P "old/CAM1" and S "/data/", S is trimmed to "/data", the device is "CAM1" and the folder
// is "/data/CAM1"; P has a separator, so pane_folder stays "old/CAM1".
MediaFolder media_folder_for(std::string_view pane_folder, std::string_view split_folder) {
    MediaFolder result{std::string(pane_folder), std::string(pane_folder)};
    if (split_folder.empty()) return result;

    const std::string_view trimmed = without_trailing_separators(split_folder);
    std::string_view base = trimmed;
    // With S "/data/ABCDEFGHIJKLMNOPQR" the last component has 18 characters, so the base is
    // "/data" and the pane's device takes the place of the one S names.
    if (last_component(trimmed).size() == kDeviceFolderNameLength) {
        const size_t at = trimmed.find_last_of("/\\");
        base = at == std::string_view::npos ? std::string_view() : trimmed.substr(0, at);
    }
    std::string_view device = last_component(pane_folder);
    // A name from the device: never a way out of the base folder.
    if (!device.empty() && !platform::paths::is_safe_component(device)) device = {};
    result.folder = join(base, device);

    // The search starts at index 1, so a leading separator does not count and "/CAM1" is still a
    // bare name; an empty P passes too. The path is built on S itself, not on base, so the two
    // results differ when S names a device's sub-folder.
    if (pane_folder.find_first_of("/\\", 1) == std::string_view::npos)
        result.pane_folder = join(trimmed, device);
    return result;
}

std::string media_file_stem(std::chrono::system_clock::time_point when) {
    const auto since_epoch = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    // What is left after the whole seconds are taken off, so 0 to 999 for times since the epoch,
    // which fits the three digits.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds).count();
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    // Fills the caller's own tm; plain localtime shares one buffer between threads.
    localtime_r(&t, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%4d-%02d-%02d(%02d-%02d-%02d-%03d)", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

bool make_media_folder(const std::string& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::create_directories(folder, ec);
    // The disk is asked again instead of reading ec: a folder that someone else created in the
    // meantime counts as success, and a plain file of that name does not.
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace veltro
