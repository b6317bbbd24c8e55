/*
 * Finds the two media root folders in the ini file and makes folders on demand, with trouble in
 * making them handed back as error codes. `UnusableMediaFolders` tries the root, then goes through
 * `DeviceFolder` for the serial numbers; both end in `MakeMediaFolder`, so asking whether a folder
 * can be used also creates it.
 */
#include "corvane/devices/media_folders.h"

#include <system_error>

#include "corvane/account/device_names.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::devices {

MediaFolders ReadMediaFolders() {
    const platform::ini::IniFile info(platform::paths::from_windows(".\\info.xin"));
    // The limit counts bytes and cuts rather than refuses: a value of 130 bytes is used as the
    // path its first 100 spell.
    std::string snap = info.get_string("Info", "TUPATH").substr(0, kMaxFolderChars);
    std::string rec = info.get_string("Info", "RECORDPATH").substr(0, kMaxFolderChars);
    if (snap.empty()) snap = kDefaultSnapshotFolder;
    if (rec.empty()) rec = kDefaultRecordFolder;
    return {platform::paths::from_windows(snap), platform::paths::from_windows(rec)};
}

std::error_code MakeMediaFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return {};
    std::filesystem::create_directories(folder, ec);
    if (ec) return ec;
    // Made by someone else meanwhile, or not a folder after all.
    if (!std::filesystem::is_directory(folder, ec))
        return ec ? ec : std::make_error_code(std::errc::not_a_directory);
    return {};
}

std::optional<std::filesystem::path> DeviceFolder(const std::filesystem::path& folder,
                                                  std::string_view sn, std::error_code* error) {
    // `error` is not written on this way out, so a caller looks at the returned optional first.
    if (folder.empty() || !account::IsSafeDeviceName(sn)) return std::nullopt;
    std::filesystem::path dir = folder / std::string(sn);
    const std::error_code made = MakeMediaFolder(dir);
    if (error != nullptr) *error = made;
    return dir;
}

std::vector<FolderFault> UnusableMediaFolders(const std::filesystem::path& base,
                                              const std::vector<std::string>& serials) {
    if (const std::error_code ec = MakeMediaFolder(base)) return {{base, ec}};
    std::vector<FolderFault> faults;
    for (const std::string& sn : serials) {
        std::error_code ec;
        const auto dir = DeviceFolder(base, sn, &ec);
        // A serial number that fails the name check has no folder, so it is passed over, not
        // reported.
        if (dir && ec) faults.push_back({*dir, ec});
    }
    return faults;
}

}  // namespace corvane::devices
