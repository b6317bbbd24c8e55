// Device thumbnails: PIC/<user>-<SN>.jpg in the data folder, written by the
// video control when a device is opened, and the shared default picture.
#pragma once

#include <QImage>
#include <filesystem>
#include <optional>
#include <string_view>

namespace corvane::devices {

inline constexpr const char* kThumbnailFolder = "PIC";
inline constexpr const char* kDefaultThumbnail = ".\\PIC\\default.jpg";

// The device's thumbnail file; nothing when the user or the serial number
// fails the device-name check (the device then has no thumbnail of its own).
std::optional<std::filesystem::path> ThumbnailPath(std::string_view account_user,
                                                   std::string_view sn);

// The decoded picture; a null image when the file is missing, empty or not a
// picture.
QImage ReadThumbnail(const std::filesystem::path& file);

// The shared default picture (the data folder's copy, else the resource).
QImage DefaultThumbnail();

// Deletes every empty file whose extension is exactly ".jpg" in the tree
// (a video control that failed mid-way leaves those). A missing folder is
// left alone.
void PurgeEmptyThumbnails(const std::filesystem::path& folder);

}  // namespace corvane::devices
