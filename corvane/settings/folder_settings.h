// The snapshot and recording folders of info.xin.
#pragma once

#include <QString>
#include <string>

namespace corvane::settings {

// info.xin keeps at most this many characters of a folder.
inline constexpr int kMaxFolderChars = 99;

// Creates `folder` when missing; true when the user can write into it.
bool PrepareFolder(const std::string& folder);

struct FolderSave {
    bool snapshots = false;
    bool recordings = false;
};
// Writes both folders (each cut to kMaxFolderChars characters).
FolderSave WriteFolders(const QString& snapshots, const QString& recordings);

}  // namespace corvane::settings
