// A file descriptor that one thread makes readable to wake another out of
// poll (eventfd): the one wake-up of every poll loop. `signal` may be called
// from any thread, any number of times; `drain` clears it.
#pragma once

#include <memory>

namespace platform {

class Wake {
public:
    Wake();
    ~Wake();
    // For a caller that can report running out of descriptors: null then,
    // where the constructor gives up.
    static std::unique_ptr<Wake> try_create();
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    int fd() const { return fd_; }
    void signal();
    void drain();

private:
    explicit Wake(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace platform
