/*
 * Reads bounded regular files and walks to folders without following links below a base. Checks
 * are made on opened descriptors, so swapping a path after the open cannot change what was
 * checked. split_below works on path text alone and touches no disk; its folder part has the form
 * open_folder_below takes, after which the name can be used with openat on the returned
 * descriptor.
 */
#include "platform/base/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::files {

namespace fs = std::filesystem;

namespace {

bool is_dot_dot(const fs::path& component) {
    return component == "..";
}

}  // namespace

std::optional<std::string> read_regular_file(const fs::path& path, uint64_t max_bytes, int* error) {
    int ignored = 0;
    int& why = error ? *error : ignored;
    why = 0;
    // O_NONBLOCK: a FIFO in the file's place opens at once instead of
    // waiting for a writer, and is refused below before any read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        why = errno;
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        why = errno;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        why = EINVAL;
        return std::nullopt;
    }
    // The size test comes before the allocation, so an oversized file costs no memory. A file that
    // reports size 0 gives an empty string, not a failure.
    if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        why = EFBIG;
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    // A file that grows while it is read is cut at its size when opened.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = errno;
            return std::nullopt;
        }
        if (n == 0) break;  // it shrank
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

UniqueFd open_folder_below(const fs::path& base, const fs::path& relative, bool make) {
    if (relative.is_absolute()) {
        errno = EINVAL;
        return UniqueFd();
    }
    UniqueFd folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const fs::path& component : relative) {
        if (!folder.valid()) return folder;
        if (component.empty() || component == ".") continue;
        if (is_dot_dot(component)) {
            errno = EINVAL;
            return UniqueFd();
        }
        const auto open_next = [&] {
            return ::openat(folder.get(), component.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        };
        int next = open_next();
        // EEXIST counts as success because another process may create the folder between the two
        // calls. The second open applies O_NOFOLLOW again, so a link that appeared there is still
        // refused.
        if (next < 0 && errno == ENOENT && make) {
            if (::mkdirat(folder.get(), component.c_str(), 0700) != 0 && errno != EEXIST)
                return UniqueFd();
            next = open_next();
        }
        // The assignment closes the parent only after the child was opened relative to it. A
        // failed open stores -1, which the next turn or the final return hands back as an invalid
        // descriptor.
        folder = UniqueFd(next);
    }
    return folder;
}

std::optional<BelowPath> split_below(const fs::path& base, const fs::path& path) {
    if (base.empty() || path.empty()) return std::nullopt;
    // Normalizing first resolves inner dots: base /a/b with path /a/b/c/../d/x.png gives d/x.png,
    // so folder d and name x.png.
    const fs::path relative = path.lexically_normal().lexically_relative(base.lexically_normal());
    if (relative.empty() || relative == "." || !relative.has_filename()) return std::nullopt;
    for (const fs::path& component : relative) {
        if (is_dot_dot(component)) return std::nullopt;
    }
    return BelowPath{relative.parent_path(), relative.filename().string()};
}

}  // namespace platform::files
