// A FIFO that tells whether anything opened it to read the way a file is
// read: a picture, a reply or a path in a text that the code under test
// must never open. Such an open waits for a writer, for good; the trap's
// thread looks once a second for a reader and, finding one, lets it go (it
// reads the end of an empty file) and remembers it, so the test ends
// instead of hanging. A look at the file's kind through an open that does
// not wait (O_NONBLOCK, then fstat) is over long before the trap looks.
#pragma once

#include <condition_variable>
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
    // True once a reader has waited on the FIFO (and was let go).
    bool sprung() const;

private:
    void Watch();

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool sprung_ = false;
    std::thread watcher_;
};

}  // namespace test_support
