// The snapshot and recording folders of ".\info.xin" and a device's folder
// below each.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace corvane::devices {

inline constexpr const char* kDefaultSnapshotFolder = "C:\\Snapshot";
inline constexpr const char* kDefaultRecordFolder = "C:\\Record";
// The longest folder value read.
inline constexpr size_t kMaxFolderChars = 100;

struct MediaFolders {
    std::filesystem::path snapshots;
    std::filesystem::path recordings;
};

// [Info] TUPATH and RECORDPATH, the defaults when empty.
MediaFolders ReadMediaFolders();

// Makes `folder` with its parents when it is not a folder yet: no error, or
// why it cannot hold files (a file in its place, no permission).
std::error_code MakeMediaFolder(const std::filesystem::path& folder);

// `<folder>/<SN>`, made with its parents; nothing when the serial number
// fails the device-name check. A folder that cannot be made is still named
// (the video control makes it again when it writes); `error`, when given,
// says why it could not be made.
std::optional<std::filesystem::path> DeviceFolder(const std::filesystem::path& folder,
                                                  std::string_view sn,
                                                  std::error_code* error = nullptr);

// A folder that snapshots or recordings cannot be written to, and why.
struct FolderFault {
    std::filesystem::path folder;
    std::error_code error;
};

// What of `base` and the folders of the devices `serials` below it cannot
// be used, each made when it is missing: the base alone when it fails (the
// devices' folders lie inside it), else each device folder that fails.
std::vector<FolderFault> UnusableMediaFolders(const std::filesystem::path& base,
                                              const std::vector<std::string>& serials);

}  // namespace corvane::devices
