// Child processes for tests: started in a network namespace or not, always in
// their own process group, always ended and reaped by their owner.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace netlab {

struct SpawnOptions {
    // Namespace to run in (through `ip netns exec`, which also shows the
    // namespace's own /sys); empty: the caller's namespace.
    std::string netns;
    // File that receives stdout and stderr; empty: /dev/null.
    std::string output_path;
};

// A running child. The destructor ends the whole process group (SIGTERM,
// then SIGKILL after a grace period) and reaps it, so no test leaves a
// process behind, also when it fails.
class Process {
public:
    // Starts `argv` (searched on PATH). Returns nullptr and `*error` when the
    // program cannot be started.
    static std::unique_ptr<Process> spawn(const std::vector<std::string>& argv,
                                          const SpawnOptions& options,
                                          std::string* error = nullptr);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Waits at most `timeout_ms` for the child to end; its exit code (128 +
    // signal number when a signal ended it), or nothing while it still runs.
    std::optional<int> wait_exit(uint32_t timeout_ms);
    // Ends the process group: SIGTERM, `grace_ms`, SIGKILL; returns the exit code.
    int stop(uint32_t grace_ms = 2000);

private:
    Process(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

    pid_t pid_;
    int pidfd_;  // -1 when the kernel has no pidfd; then waits poll waitpid
    std::optional<int> exit_code_;
};

struct RunResult {
    int exit_code = -1;  // -1: not started or timed out (then killed)
    bool timed_out = false;
    std::string output;  // stdout and stderr as they came
};

// Runs `argv` to its end, at most `timeout_ms`; the process group is killed
// on time-out.
RunResult run_command(const std::vector<std::string>& argv, uint32_t timeout_ms,
                      const std::string& netns = {});

}  // namespace netlab
