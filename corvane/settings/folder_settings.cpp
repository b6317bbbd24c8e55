/*
 * Makes folders ready for use and stores the two paths in info.xin; the settings page calls
 * PrepareFolder on both before WriteFolders, which checks no folder itself.
 */
#include "corvane/settings/folder_settings.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::settings {

namespace {

platform::ini::IniFile InfoFile() {
    return platform::ini::IniFile(platform::paths::from_windows(".\\info.xin"));
}

}  // namespace

bool PrepareFolder(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error of create_directories is not read: this test decides, and it also turns down a
    // plain file of that name.
    if (!std::filesystem::is_directory(folder, ec)) return false;
    // Adding a file to a directory takes both write and search permission.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

FolderSave WriteFolders(const QString& snapshots, const QString& recordings) {
    platform::ini::IniFile info = InfoFile();
    FolderSave saved;
    saved.snapshots = info.set("Info", "TUPATH", snapshots.left(kMaxFolderChars).toStdString()) ==
                      platform::ini::IniResult::kOk;
    // Tried even when the first write failed.
    saved.recordings =
        info.set("Info", "RECORDPATH", recordings.left(kMaxFolderChars).toStdString()) ==
        platform::ini::IniResult::kOk;
    return saved;
}

}  // namespace corvane::settings
