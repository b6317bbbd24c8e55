// The calling thread inside a network namespace (by its name under
// /run/netns) until the scope ends; the threads it starts meanwhile stay
// there. For tests whose GUI thread must reach hosts of a netlab namespace
// (the thread that makes the widgets must be the one that runs them, so
// netlab::run_in_netns's own thread will not do).
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
        // A thread that cannot go home would run the rest of the program
        // in the lab's network: stop at once.
        if (entered_ && ::setns(home_, CLONE_NEWNET) != 0) {
            std::fprintf(stderr, "cannot leave the network namespace\n");
            std::abort();
        }
        if (home_ >= 0) ::close(home_);
    }
    ThreadInNamespace(const ThreadInNamespace&) = delete;
    ThreadInNamespace& operator=(const ThreadInNamespace&) = delete;
    bool entered() const { return entered_; }

private:
    int home_ = -1;
    bool entered_ = false;
};

}  // namespace test_support
