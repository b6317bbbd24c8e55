/*
 * Finds recordings and snapshots below a folder and removes single files from it. Both listings
 * run the same walk, which collects files into maps keyed by path; the maps give the entries their
 * order and let a recording look up its picture by name. The device filter then decides how many
 * entries a file yields: none, one, or one for each device it matches. File system errors do not
 * throw where an error code is passed: they shorten a listing, give a size of 0 or make a removal
 * return false.
 */
#include "corvane/recordings/media_listing.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace corvane::recordings {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordingExtension = ".mp4";
constexpr const char* kPictureExtension = ".jpg";

struct FoundFile {
    fs::path path;
    uint64_t size = 0;
};

// Every regular file below `folder` with one of the two extensions, by
// path; links are skipped.
void Walk(const fs::path& folder, const std::atomic<bool>* cancel,
          std::map<std::string, FoundFile>* recordings,
          std::map<std::string, FoundFile>* pictures) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    // A failed increment sets ec and ends the walk; what was found until then stays in the maps.
    for (; !ec && it != end; it.increment(ec)) {
        if (cancel != nullptr && cancel->load()) return;
        std::error_code status_ec;
        // Looks at the entry itself, not at a link's target, so a link to a regular file fails the
        // test below.
        const fs::file_status status = it->symlink_status(status_ec);
        if (status_ec || !fs::is_regular_file(status)) continue;
        const fs::path& path = it->path();
        const std::string extension = path.extension().string();
        std::map<std::string, FoundFile>* into = nullptr;
        if (extension == kRecordingExtension) {
            into = recordings;
        } else if (extension == kPictureExtension) {
            into = pictures;
        }
        // Also drops recordings when the caller passed no map for them, as ListSnapshots does.
        if (into == nullptr) continue;
        std::error_code size_ec;
        const uintmax_t size = it->file_size(size_ec);
        (*into)[path.string()] = {path, size_ec ? 0 : static_cast<uint64_t>(size)};
    }
}

}  // namespace

std::vector<std::string> DeviceFilter::Matches(const std::string& path) const {
    std::vector<std::string> found;
    auto names = [&](const std::string& device) {
        // An empty device must be ruled out first, since find would report it in any path that has
        // at least one character.
        return !device.empty() && path.find(device, 1) != std::string::npos;
    };
    if (chosen) {
        if (names(*chosen)) found.push_back(*chosen);
        return found;
    }
    for (const std::string& device : devices)
        if (names(device)) found.push_back(device);
    return found;
}

fs::path PictureOf(const fs::path& recording) {
    fs::path picture = recording;
    picture.replace_extension(kPictureExtension);
    return picture;
}

std::vector<RecordingEntry> ListRecordings(const fs::path& folder, const DeviceFilter& filter,
                                           const std::atomic<bool>* cancel) {
    std::map<std::string, FoundFile> recordings;
    std::map<std::string, FoundFile> pictures;
    Walk(folder, cancel, &recordings, &pictures);
    std::vector<RecordingEntry> entries;
    for (const auto& [name, file] : recordings) {
        const std::vector<std::string> devices = filter.Matches(name);
        if (devices.empty()) continue;
        fs::path picture;
        const auto paired = pictures.find(PictureOf(file.path).string());
        // A picture whose size could not be read was stored with size 0, so it is left out here
        // just like an empty one.
        if (paired != pictures.end() && paired->second.size > 0) picture = paired->second.path;
        // A path that names two devices gives two neighbouring entries with the same file, so
        // callers can meet one file twice.
        for (const std::string& device : devices)
            entries.push_back({file.path, picture, device, file.size});
    }
    return entries;
}

std::vector<SnapshotEntry> ListSnapshots(const fs::path& folder, const DeviceFilter& filter,
                                         const std::atomic<bool>* cancel) {
    std::map<std::string, FoundFile> pictures;
    Walk(folder, cancel, nullptr, &pictures);
    std::vector<SnapshotEntry> entries;
    for (const auto& [name, file] : pictures) {
        if (file.size == 0) continue;
        for (const std::string& device : filter.Matches(name))
            entries.push_back({file.path, device, file.size});
    }
    return entries;
}

bool RemoveInside(const fs::path& folder, const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    // The file's own folder, with every link resolved, must lie below the
    // media folder's.
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return false;
    const fs::path parent = fs::canonical(file.parent_path(), ec);
    if (ec) return false;
    // Compares whole path components, not characters: for the root /m/rec, the parent /m/rec2
    // differs at "rec" and is refused, while /m/rec/day uses up the root and passes. A parent
    // equal to the root passes too.
    const auto [root_end, unused] =
        std::mismatch(root.begin(), root.end(), parent.begin(), parent.end());
    if (root_end != root.end()) return false;
    // Removes by way of the resolved parent, so the folder that was checked is the one named here,
    // even if `file` was given through a link.
    return fs::remove(parent / file.filename(), ec) && !ec;
}

uint64_t FileSize(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec || !fs::is_regular_file(status)) return 0;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

}  // namespace corvane::recordings
