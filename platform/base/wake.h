// A file descriptor that one thread makes readable to wake another out of
// poll (eventfd): the one wake-up of every poll loop. `signal` may be called
// from any thread, any number of times; `drain` clears it.
#pragma once

namespace platform {

class Wake {
public:
    Wake();
    ~Wake();
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    int fd() const { return fd_; }
    void signal();
    void drain();

private:
    int fd_;
};

}  // namespace platform
