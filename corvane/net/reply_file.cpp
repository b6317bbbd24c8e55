#include "corvane/net/reply_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/base/paths.h"

namespace corvane::net {

namespace fs = std::filesystem;

std::filesystem::path reply_path(std::string_view name) {
    const fs::path base = platform::paths::data_dir();
    if (base.empty() || name.empty()) return {};
    fs::path path = base;
    std::string slashed(name);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const fs::path relative = fs::path(slashed).lexically_normal();
    if (relative.is_absolute()) return {};
    for (auto it = relative.begin(); it != relative.end(); ++it) {
        if (!platform::paths::is_safe_component(it->string())) return {};
        const bool last = std::next(it) == relative.end();
        path /= *it;
        if (!last && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    }
    return path;
}

ReplyFile::ReplyFile(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)) {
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
    std::error_code ec;
    fs::remove(path, ec);
    return !fs::exists(fs::symlink_status(path, ec));
}

}  // namespace corvane::net
