// The snapshot and recording folders of ".\info.xin" and a device's folder
// below each.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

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

// `<folder>/<SN>`, made with its parents; nothing when the serial number
// fails the device-name check.
std::optional<std::filesystem::path> DeviceFolder(const std::filesystem::path& folder,
                                                  std::string_view sn);

}  // namespace corvane::devices
