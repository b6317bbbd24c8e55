// A file descriptor that one thread makes readable to wake another out of
// poll (eventfd).
#pragma once

namespace zandor {

class CtpWake {
public:
    CtpWake();
    ~CtpWake();
    CtpWake(const CtpWake&) = delete;
    CtpWake& operator=(const CtpWake&) = delete;

    int fd() const { return fd_; }
    void signal();
    void drain();

private:
    int fd_;
};

}  // namespace zandor
