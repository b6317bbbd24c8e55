#include "tests/support/fifo_trap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace test_support {

namespace {

// How often the trap looks for a waiting reader.
constexpr std::chrono::seconds kLookEvery{1};

}  // namespace

FifoTrap::FifoTrap(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::system_error(errno, std::generic_category(), "mkfifo " + path_.string());
    watcher_ = std::thread([this] { Watch(); });
}

FifoTrap::~FifoTrap() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

bool FifoTrap::sprung() const {
    std::lock_guard lock(mutex_);
    return sprung_;
}

void FifoTrap::Watch() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kLookEvery, [this] { return stopping_; })) {
        // A writer's open that does not wait succeeds only while a reader
        // has the FIFO open: one waiting in its open, as nothing else stays.
        const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) continue;
        sprung_ = true;
        // With the writer gone the reader reads the end of the file.
        ::close(writer);
    }
}

}  // namespace test_support
