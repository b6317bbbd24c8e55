/*
 * Runs a function inside a named network namespace: it opens the namespace's file, starts a thread
 * that joins it with `setns`, and waits for that thread. The outcome comes back through local
 * variables that the caller reads only after `join`.
 */
#include "tools/netlab/netns.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/base/thread_start.h"

namespace netlab {

bool run_in_netns(const std::string& netns, const std::function<void()>& fn, std::string* error) {
    // The name is appended to a directory path, so a slash would make it point elsewhere.
    if (netns.empty() || netns.find('/') != std::string::npos) {
        if (error) *error = "bad namespace name '" + netns + "'";
        return false;
    }
    const std::string path = "/run/netns/" + netns;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "open " + path + ": " + std::strerror(errno);
        return false;
    }
    bool entered = false;
    int setns_errno = 0;
    std::exception_ptr thrown;
    // A fresh thread, so the caller's thread never changes namespace.
    std::thread worker;
    const bool started = platform::TryStartThread(worker, [&] {
        if (setns(fd, CLONE_NEWNET) != 0) {
            // `errno` belongs to each thread, so the worker must save it for the caller.
            setns_errno = errno;
            return;
        }
        entered = true;
        try {
            fn();
        } catch (...) {
            // An exception leaving a thread's function would end the process through
            // `std::terminate`.
            thrown = std::current_exception();
        }
    });
    if (!started) {
        close(fd);
        if (error) *error = "the system refused a thread";
        return false;
    }
    worker.join();
    close(fd);
    if (thrown) std::rethrow_exception(thrown);
    if (!entered && error) *error = "setns " + netns + ": " + std::strerror(setns_errno);
    return entered;
}

}  // namespace netlab
