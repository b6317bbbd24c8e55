// Where a pane's snapshots and recordings go, and what they are called.
//
// Each device keeps its own sub-folder of the control's current base
// folder. The pane's folder P (given when a device is bound; its last
// component is the device's sub-folder, normally its serial number) and the
// split view's folder S (the control's capture or record folder) make the
// folder:
//   - S empty: P;
//   - else the base is S without a trailing separator, or S's parent when
//     S's last component is exactly 18 characters long (S already names a
//     device's sub-folder); the folder is the base plus P's last component
//     (all of P when it has no separator), or the base alone when that
//     component is empty;
//   - the folder is empty: the caller's default (the control's registry
//     folder).
// Both '/' and '\' separate components: folders stored by the Windows-era
// host use '\'. The device's sub-folder becomes a path component only when
// it is a safe name (no "..", '/', '\', control character); otherwise the
// file goes to the base folder.
//
// Files are named after the local time, "%4d-%02d-%02d(%02d-%02d-%02d-%03d)",
// with ".jpg" for snapshots and ".mp4" for recordings.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace veltro {

// A component of S of this length is taken for a device's sub-folder.
inline constexpr size_t kDeviceFolderNameLength = 18;

struct MediaFolder {
    // The folder without a trailing separator ("" when both P and S are).
    std::string folder;
    // What P becomes when S is not empty and P has no separator after its
    // first character: S, a separator and P's (safe) last component; else
    // P as it was.
    std::string pane_folder;
};

// The folder rule above (without the default).
MediaFolder media_folder_for(std::string_view pane_folder, std::string_view split_folder);

// The last component of `path` (after its last '/' or '\'), all of it when
// it has none.
std::string_view last_component(std::string_view path);

// "2015-03-07(10-20-30-045)" for a local time.
std::string media_file_stem(std::chrono::system_clock::time_point when);

// Creates `folder` with its missing parents when it is not a directory:
// true when it is a directory afterwards.
bool make_media_folder(const std::string& folder);

}  // namespace veltro
