// Running in-process code inside a network namespace.
//
// The network namespace is a property of a thread: `run_in_netns` runs a
// function on a fresh thread that has entered the namespace and waits for it.
// A socket keeps the namespace it was made in for its whole life, so a test
// can make sockets inside a namespace this way and use them from any thread
// afterwards. Threads started from inside the function inherit the namespace
// too. /sys is not remounted: code that reads /sys/class/net from such a
// thread still sees the caller's interfaces (use a child process through
// `Process::spawn` for that).
#pragma once

#include <functional>
#include <string>

namespace netlab {

// Runs `fn` inside network namespace `netns` (a name under /run/netns) and
// returns when it has returned. False and `*error` when the namespace cannot
// be entered; `fn` has not run then. An exception from `fn` is rethrown on the
// caller's thread.
bool run_in_netns(const std::string& netns, const std::function<void()>& fn,
                  std::string* error = nullptr);

}  // namespace netlab
