// The calling thread refused new threads for a scope, as the system refuses
// them once a limit is reached: the thread moves into a pids control group
// of its own whose limit is the one task it holds, so every thread or
// process it starts meanwhile fails with EAGAIN (std::thread throws
// std::system_error). The process's other threads are not touched, and the
// thread goes back to its own group when the scope ends.
//
// Needs root and the cgroup v1 "pids" hierarchy (where a single thread can
// be moved). Tests start with `REQUIRE_THREAD_REFUSAL();`: a failure in a
// strict run, a skip with the reason otherwise.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/strict.h"

namespace test_support {

// A pids group of its own under the calling thread's, whose limit is the one
// task it will hold and `room` more; removed (once empty again) with the
// object.
class RefusalGroup {
public:
    explicit RefusalGroup(int room = 0);
    ~RefusalGroup();
    RefusalGroup(const RefusalGroup&) = delete;
    RefusalGroup& operator=(const RefusalGroup&) = delete;

    bool ok() const { return !tasks_.empty(); }
    const std::string& error() const { return error_; }
    // The file a task's id is written into to move that task in.
    const std::filesystem::path& tasks() const { return tasks_; }

private:
    std::filesystem::path group_;
    std::filesystem::path tasks_;
    std::string error_;
};

class ThreadRefusal {
public:
    // With `room`, that many threads started meanwhile (and alive at once)
    // are given before the refusal holds.
    explicit ThreadRefusal(int room = 0);
    ~ThreadRefusal();
    ThreadRefusal(const ThreadRefusal&) = delete;
    ThreadRefusal& operator=(const ThreadRefusal&) = delete;

    // True once the thread is in the group (the refusal holds).
    bool active() const { return active_; }
    const std::string& error() const { return error_; }

    // True when this process can refuse its threads so.
    static bool available(std::string* why = nullptr);

private:
    std::filesystem::path home_;  // the group the thread came from
    RefusalGroup group_;
    bool active_ = false;
    std::string error_;
};

// The whole calling process refused new threads for a scope, as when the
// system's limit is reached: every thread of it moves into a pids group of
// its own whose limit is already passed, and back to the calling thread's
// group when the scope ends.
class ProcessRefusal {
public:
    ProcessRefusal();
    ~ProcessRefusal();
    ProcessRefusal(const ProcessRefusal&) = delete;
    ProcessRefusal& operator=(const ProcessRefusal&) = delete;

    bool active() const { return active_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path home_;
    RefusalGroup group_;
    bool active_ = false;
    std::string error_;
};

}  // namespace test_support

#define REQUIRE_THREAD_REFUSAL()                                                            \
    do {                                                                                    \
        std::string thread_refusal_why;                                                     \
        TEST_SUPPORT_REQUIRE(::test_support::ThreadRefusal::available(&thread_refusal_why), \
                             "no refusing of threads: " + thread_refusal_why);              \
    } while (false)
