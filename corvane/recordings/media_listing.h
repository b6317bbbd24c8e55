// The listings of the browsers: one walk of a media folder and its
// sub-folders.
//
// A recording is a ".mp4" file; its picture is the ".jpg" of the same folder
// and stem, when that is not empty. Recordings and pictures are paired by
// folder and stem, never by their places in the walk, so an orphan on either
// side, an empty picture or a folder read out of order cannot shift a
// picture onto another recording. Entries are sorted by path. Extensions are
// compared exactly (".MP4" is not a recording).
//
// Entries are matched against the device filter by the device's serial
// number occurring in the path after its first character; in all-devices
// mode a path is listed once for every device it names.
//
// Symbolic links are neither listed nor followed: the walk stays inside the
// folder, and so does delete.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::recordings {

struct DeviceFilter {
    // The devices of the choice (all entries but the "all devices" one).
    std::vector<std::string> devices;
    // One-device mode: that device; nothing in all-devices mode.
    std::optional<std::string> chosen;

    // The devices of the filter that `path` names, in choice order.
    std::vector<std::string> Matches(const std::string& path) const;
};

struct RecordingEntry {
    std::filesystem::path recording;
    std::filesystem::path picture;  // empty: none
    std::string device;
    uint64_t size = 0;  // of the recording
};

struct SnapshotEntry {
    std::filesystem::path path;
    std::string device;
    uint64_t size = 0;
};

// A walk that sees `cancel` set ends early with what it has.
std::vector<RecordingEntry> ListRecordings(const std::filesystem::path& folder,
                                           const DeviceFilter& filter,
                                           const std::atomic<bool>* cancel = nullptr);
std::vector<SnapshotEntry> ListSnapshots(const std::filesystem::path& folder,
                                         const DeviceFilter& filter,
                                         const std::atomic<bool>* cancel = nullptr);

// The picture of a recording: its path with only the final extension made
// ".jpg" ("mp4cam.mp4" -> "mp4cam.jpg").
std::filesystem::path PictureOf(const std::filesystem::path& recording);

// Removes `file` when it is a regular file (not a link) below `folder`;
// false when it is not, or cannot be removed.
bool RemoveInside(const std::filesystem::path& folder, const std::filesystem::path& file);

// The size of a regular file, 0 when there is none.
uint64_t FileSize(const std::filesystem::path& file);

}  // namespace corvane::recordings
