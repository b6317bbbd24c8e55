// A FIFO that tells whether anything read from it: a picture, a reply or a
// path in a text that the code under test must never read. The trap holds
// both ends of the FIFO with one byte of bait in it, so that an open never
// blocks and a look at the file's kind (fstat) springs nothing; a reader
// that takes the bait is let go at once (it then reads the end of the file)
// instead of hanging the test.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace test_support {

class FifoTrap {
public:
    // Makes the FIFO at `path` (its folder must exist). Throws when it cannot.
    explicit FifoTrap(std::filesystem::path path);
    ~FifoTrap();
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // True once anything has read from the FIFO.
    bool sprung() const;

private:
    void Watch();
    // The bait is gone (the lock held).
    bool BaitTaken() const;

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    int both_ends_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> sprung_{false};
    std::thread watcher_;
};

}  // namespace test_support
