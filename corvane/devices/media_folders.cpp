#include "corvane/devices/media_folders.h"

#include <system_error>

#include "corvane/account/device_names.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::devices {

MediaFolders ReadMediaFolders() {
    const platform::ini::IniFile info(platform::paths::from_windows(".\\info.xin"));
    std::string snap = info.get_string("Info", "TUPATH").substr(0, kMaxFolderChars);
    std::string rec = info.get_string("Info", "RECORDPATH").substr(0, kMaxFolderChars);
    if (snap.empty()) snap = kDefaultSnapshotFolder;
    if (rec.empty()) rec = kDefaultRecordFolder;
    return {platform::paths::from_windows(snap), platform::paths::from_windows(rec)};
}

std::optional<std::filesystem::path> DeviceFolder(const std::filesystem::path& folder,
                                                  std::string_view sn) {
    if (folder.empty() || !account::IsSafeDeviceName(sn)) return std::nullopt;
    std::filesystem::path dir = folder / std::string(sn);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace corvane::devices
