// The calling thread inside a network namespace until the scope ends. GUI
// tests need it: widgets stay on the GUI thread, and the workers a widget
// starts (a LAN search) inherit the namespace of the thread that starts them.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

namespace test_support {

class NetnsScope {
public:
    explicit NetnsScope(const std::string& netns) {
        home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        entered_ = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) ::close(target);
    }
    ~NetnsScope() {
        if (entered_) left_ = ::setns(home_, CLONE_NEWNET) == 0;
        if (home_ >= 0) ::close(home_);
    }
    NetnsScope(const NetnsScope&) = delete;
    NetnsScope& operator=(const NetnsScope&) = delete;

    bool entered() const { return entered_; }

private:
    int home_ = -1;
    bool entered_ = false;
    bool left_ = false;
};

}  // namespace test_support
