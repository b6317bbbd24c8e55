#include "corvane/shell/startup/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/base/paths.h"

namespace corvane::shell {

namespace {

int TakeLock(const std::filesystem::path& lock_file) {
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& lock_file) : fd_(TakeLock(lock_file)) {}

std::filesystem::path SingleInstance::DefaultLockFile() {
    const std::filesystem::path folder = platform::paths::data_dir();
    return folder.empty() ? std::filesystem::path() : folder / "corvane.lock";
}

}  // namespace corvane::shell
