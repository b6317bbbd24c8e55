/*
 * Tries once, without waiting, to take an exclusive lock, and keeps the descriptor in fd_ only
 * when that worked, so first() is true just for the holder.
 */
#include "corvane/shell/startup/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/base/paths.h"

namespace corvane::shell {

SingleInstance::SingleInstance(const std::filesystem::path& lock_file) {
    if (lock_file.empty()) {
        error_ = ENOENT;
        return;
    }
    platform::UniqueFd fd(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        error_ = errno;
        return;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        error_ = errno;
        // A lock held elsewhere sets both taken_ and error_, so taken() has to be asked before
        // error() is read as a failure.
        taken_ = error_ == EWOULDBLOCK;
        return;
    }
    fd_ = std::move(fd);
}

std::filesystem::path SingleInstance::DefaultLockFile() {
    const std::filesystem::path folder = platform::paths::data_dir();
    return folder.empty() ? std::filesystem::path() : folder / "corvane.lock";
}

}  // namespace corvane::shell
