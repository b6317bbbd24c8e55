#include "corvane/net/reply_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/base/paths.h"
#include "platform/base/safe_files.h"

namespace corvane::net {

namespace fs = std::filesystem;

namespace {

// The folder of `path`, opened, and its last component. Below the data
// folder every folder on the way must be a real one (a linked AlarmInfo/
// would send writes and deletions elsewhere); a path outside it is reached
// from its own folder.
struct Place {
    platform::UniqueFd folder;
    std::string name;
    int error = 0;  // errno of a folder that could not be opened
};

Place PlaceOf(const fs::path& path) {
    Place place;
    const fs::path base = platform::paths::data_dir();
    if (auto below = platform::files::split_below(base, path)) {
        place.name = below->name;
        place.folder = platform::files::open_folder_below(base, below->folder, false);
    } else {
        place.name = path.filename().string();
        place.folder = platform::files::open_folder_below(
            path.has_parent_path() ? path.parent_path() : fs::path("."), {}, false);
    }
    if (!place.folder.valid()) place.error = errno;
    return place;
}

}  // namespace

std::filesystem::path reply_path(std::string_view name) {
    const fs::path base = platform::paths::data_dir();
    if (base.empty() || name.empty()) return {};
    std::string slashed(name);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const fs::path relative = fs::path(slashed).lexically_normal();
    if (relative.is_absolute() || !relative.has_filename()) return {};
    for (const fs::path& component : relative) {
        if (!platform::paths::is_safe_component(component.string())) return {};
    }
    if (!platform::files::open_folder_below(base, relative.parent_path(), true).valid()) return {};
    return base / relative;
}

ReplyFile::ReplyFile(const std::filesystem::path& path) {
    const Place place = PlaceOf(path);
    if (!place.folder.valid() || place.name.empty()) return;
    fd_ = platform::UniqueFd(::openat(place.folder.get(), place.name.c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd_.valid()) ::fchmod(fd_.get(), 0600);
}

bool ReplyFile::write(std::string_view bytes) {
    if (!fd_.valid()) return false;
    while (!bytes.empty()) {
        const size_t piece = std::min(bytes.size(), kReplyPieceBytes);
        const ssize_t n = ::write(fd_.get(), bytes.data(), piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool ReplyFile::close() {
    return fd_.close();
}

bool write_reply_file(const std::filesystem::path& path, std::string_view bytes) {
    ReplyFile file(path);
    const bool written = file.write(bytes);
    return file.close() && written;
}

bool remove_reply_file(const std::filesystem::path& path) {
    if (path.empty()) return true;
    const Place place = PlaceOf(path);
    // A missing folder holds no file; a folder that is not a real one is
    // left alone and reported.
    if (!place.folder.valid()) return place.error == ENOENT;
    return remove_reply_file_at(place.folder.get(), place.name);
}

bool remove_reply_file_at(int folder, const std::string& name) {
    if (::unlinkat(folder, name.c_str(), 0) == 0) return true;
    return errno == ENOENT;
}

platform::UniqueFd open_reply_folder(const std::filesystem::path& folder) {
    const Place place = PlaceOf(folder);
    if (!place.folder.valid() || place.name.empty()) return platform::UniqueFd();
    return platform::UniqueFd(::openat(place.folder.get(), place.name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace corvane::net
