#include "corvane/net/reply_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/safe_files.h"

namespace corvane::net {

namespace fs = std::filesystem;

namespace {

// Temporary names tried before a replacement gives up.
constexpr int kTempNameAttempts = 16;
constexpr std::string_view kReplyPartSuffix = ".part";

// The replacements whose temporary files exist, for the program's end to
// drop. Never destroyed: workers may write until the process ends.
struct ReplyWrites {
    std::mutex mutex;
    bool abandoned = false;
    std::unordered_set<ReplyReplacement*> live;
};

ReplyWrites& reply_writes() {
    static ReplyWrites* const all = new ReplyWrites;
    return *all;
}

bool all_reply_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when `name` has the form of a temporary reply file.
bool is_reply_part_name(std::string_view name) {
    // "." name "." pid "-" count ".part"
    if (name.size() <= 1 + kReplyPartSuffix.size() || name.front() != '.' ||
        !name.ends_with(kReplyPartSuffix))
        return false;
    const std::string_view stem = name.substr(1, name.size() - 1 - kReplyPartSuffix.size());
    const size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view writer = stem.substr(dot + 1);
    const size_t dash = writer.find('-');
    return dash != std::string_view::npos && all_reply_digits(writer.substr(0, dash)) &&
           all_reply_digits(writer.substr(dash + 1));
}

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

ReplyReplacement::ReplyReplacement(const std::filesystem::path& path) {
    Place place = PlaceOf(path);
    if (!place.folder.valid() || place.name.empty()) return;
    folder_ = std::move(place.folder);
    name_ = std::move(place.name);
    // A name no other writer uses (this process's number and a count); one
    // left by a process that ended mid-write is passed over, never reused.
    static std::atomic<uint32_t> s_next{0};
    // Made and noted at once: the program's end finds every file made.
    std::lock_guard lock(reply_writes().mutex);
    if (reply_writes().abandoned) return;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        std::string temp = "." + name_ + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(s_next++) + std::string(kReplyPartSuffix);
        fd_ = platform::UniqueFd(::openat(folder_.get(), temp.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                          0600));
        if (fd_.valid()) {
            temp_name_ = std::move(temp);
            // The process's umask may only narrow the mode; 0600 exactly.
            ::fchmod(fd_.get(), 0600);
            reply_writes().live.insert(this);
            return;
        }
        if (errno != EEXIST) return;
    }
}

ReplyReplacement::~ReplyReplacement() {
    discard();
}

void ReplyReplacement::discard() {
    fd_.close();
    std::lock_guard lock(reply_writes().mutex);
    if (!temp_name_.empty()) ::unlinkat(folder_.get(), temp_name_.c_str(), 0);
    temp_name_.clear();
    reply_writes().live.erase(this);
}

bool ReplyReplacement::write(std::string_view bytes) {
    if (!fd_.valid() || failed_) return false;
    while (!bytes.empty()) {
        const size_t piece = std::min(bytes.size(), kReplyPieceBytes);
        const ssize_t n = ::write(fd_.get(), bytes.data(), piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool ReplyReplacement::commit() {
    if (fd_.valid() && !failed_ && fd_.close()) {
        std::lock_guard lock(reply_writes().mutex);
        // Empty once the program's end dropped it.
        if (!temp_name_.empty() &&
            ::renameat(folder_.get(), temp_name_.c_str(), folder_.get(), name_.c_str()) == 0) {
            temp_name_.clear();
            reply_writes().live.erase(this);
            return true;
        }
    }
    discard();
    return false;
}

bool write_reply_file(const std::filesystem::path& path, std::string_view bytes) {
    ReplyReplacement file(path);
    return file.write(bytes) && file.commit();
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

void abandon_reply_writes() {
    std::lock_guard lock(reply_writes().mutex);
    reply_writes().abandoned = true;
    for (ReplyReplacement* replacement : reply_writes().live) {
        ::unlinkat(replacement->folder_.get(), replacement->temp_name_.c_str(), 0);
        replacement->temp_name_.clear();
    }
    reply_writes().live.clear();
}

int remove_abandoned_reply_parts(const std::filesystem::path& relative) {
    const fs::path base = platform::paths::data_dir();
    if (base.empty()) return 0;
    const platform::UniqueFd opened = platform::files::open_folder_below(base, relative, false);
    if (!opened.valid()) return 0;
    const int listing = ::dup(opened.get());
    if (listing < 0) return 0;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return 0;
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        if (is_reply_part_name(entry->d_name)) found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : found) {
        struct stat st {};
        // What a writer made is a regular file; a link or a folder of that
        // name is someone else's. (unlinkat never follows a link.)
        if (::fstatat(opened.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(opened.get(), name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

platform::UniqueFd open_reply_folder(const std::filesystem::path& folder) {
    const Place place = PlaceOf(folder);
    if (!place.folder.valid() || place.name.empty()) return platform::UniqueFd();
    return platform::UniqueFd(::openat(place.folder.get(), place.name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace corvane::net
