#include "tests/support/fifo_trap.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace test_support {

FifoTrap::FifoTrap(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::system_error(errno, std::generic_category(), "mkfifo " + path_.string());
    // Read and write at once: Linux opens a FIFO so without waiting.
    both_ends_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (both_ends_ < 0 || ::write(both_ends_, "x", 1) != 1)
        throw std::system_error(errno, std::generic_category(), "bait " + path_.string());
    watcher_ = std::thread([this] { Watch(); });
}

FifoTrap::~FifoTrap() {
    stopping_ = true;
    // A reader of our own lets a blocked open of the watcher's return.
    const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    watcher_.join();
    if (reader >= 0) ::close(reader);
    if (both_ends_ >= 0) ::close(both_ends_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

bool FifoTrap::BaitTaken() const {
    int waiting = 0;
    return both_ends_ < 0 || (::ioctl(both_ends_, FIONREAD, &waiting) == 0 && waiting == 0);
}

bool FifoTrap::sprung() const {
    std::lock_guard lock(mutex_);
    return sprung_ || BaitTaken();
}

void FifoTrap::Watch() {
    // Until a reader takes the bait; it then waits in its next read.
    for (;;) {
        if (stopping_) return;
        {
            std::lock_guard lock(mutex_);
            if (BaitTaken()) {
                sprung_ = true;
                // With no writer left the reader reads the end of the file.
                ::close(both_ends_);
                both_ends_ = -1;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Later readers would wait in their open for a writer: be one and go.
    for (;;) {
        const int writer = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer < 0 && errno == EINTR) continue;
        if (writer >= 0) ::close(writer);
        if (writer < 0 || stopping_) return;
    }
}

}  // namespace test_support
