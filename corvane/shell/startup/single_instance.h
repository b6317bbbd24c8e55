// One running client per user: the first start holds an exclusive lock on a
// file in the user's data folder for its whole life; a second start finds the
// lock taken and ends without a word. The kernel drops the lock when the
// process ends, however it ends, so a crashed client never blocks the next.
// A lock file that cannot be opened at all is not another client: the start
// says what is wrong.
#pragma once

#include <filesystem>

#include "platform/base/unique_fd.h"

namespace corvane::shell {

class SingleInstance {
public:
    // Tries to take the lock on `lock_file`.
    explicit SingleInstance(const std::filesystem::path& lock_file);

    // True when this process is the only client of the user.
    bool first() const { return fd_.valid(); }
    // True when another client holds the lock.
    bool taken() const { return taken_; }
    // Why neither holds: the errno of the failed open or lock (0 otherwise).
    int error() const { return error_; }

    // The lock file of the current user; empty when the data folder cannot
    // be used.
    static std::filesystem::path DefaultLockFile();

private:
    platform::UniqueFd fd_;
    bool taken_ = false;
    int error_ = 0;
};

}  // namespace corvane::shell
