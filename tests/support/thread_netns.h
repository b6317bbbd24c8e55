// The calling thread inside a network namespace until the guard goes; the
// threads it starts meanwhile stay there. For tests whose GUI thread itself
// must be inside (a window whose controls make their sockets and threads
// as they go).
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

namespace test_support {

class ThreadInNamespace {
public:
    explicit ThreadInNamespace(const std::string& netns) {
        home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        entered_ = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) ::close(target);
    }
    ~ThreadInNamespace() {
        if (entered_) left_ = ::setns(home_, CLONE_NEWNET) == 0;
        if (home_ >= 0) ::close(home_);
    }
    ThreadInNamespace(const ThreadInNamespace&) = delete;
    ThreadInNamespace& operator=(const ThreadInNamespace&) = delete;

    bool entered() const { return entered_; }

private:
    int home_ = -1;
    bool entered_ = false;
    bool left_ = false;
};

}  // namespace test_support
