/*
 * Starts child processes, each leading its own process group, and collects their exit codes within
 * a time limit. `Process::spawn` serves programs that keep running and returns an owner whose
 * destructor stops them; `run_command` captures output through a pipe and waits for the end. Both
 * start children through `with_netns` and `spawn_raw` and wait through `reap`. A child can be
 * reaped only once, and its pid may then be reused, so nothing may signal it afterwards.
 */
#include "tools/netlab/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace netlab {
namespace {

// A steady clock keeps deadlines unaffected by changes of the wall clock.
uint64_t now_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Same convention as in shells: a child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::vector<std::string> with_netns(const std::vector<std::string>& argv,
                                    const std::string& netns) {
    if (netns.empty()) return argv;
    // The program started is then `ip`, so a missing target command shows up as an exit code and
    // not as a failed spawn.
    std::vector<std::string> full{"ip", "netns", "exec", netns};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// Starts `argv` in a new process group with default signal handling and an
// empty signal mask (the caller may block signals for its own reasons).
// `actions` redirect the standard descriptors.
pid_t spawn_raw(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions,
                std::string* error) {
    if (argv.empty()) {
        if (error) *error = "empty command";
        return -1;
    }
    std::vector<char*> args;
    // The pointers borrow from `argv`, which outlives the spawn call below.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child's pid its group id, which is what lets `kill(-pid, ...)` reach its
    // descendants in the group as well.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // `posix_spawnp` returns the error number itself, so the message uses `rc` and not `errno`.
    int rc = posix_spawnp(&pid, args[0], actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Reaps `pid` within `timeout_ms`; the exit code or nothing.
std::optional<int> reap(pid_t pid, int pidfd, uint32_t timeout_ms) {
    const uint64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        int status = 0;
        // Asked before the deadline is checked, so even a time-out of 0 collects a child that has
        // already ended.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return decode_status(status);
        if (r < 0 && errno != EINTR) return -1;  // not our child any more
        uint64_t now = now_ms();
        if (now >= deadline) return std::nullopt;
        int wait_ms = static_cast<int>(deadline - now);
        // A pidfd becomes readable when the process ends, so `poll` wakes at once. Without one the
        // loop asks again at least every 5 ms or so.
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, wait_ms);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait_ms, 5)));
        }
    }
}

}  // namespace

std::unique_ptr<Process> Process::spawn(const std::vector<std::string>& argv,
                                        const SpawnOptions& options, std::string* error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = options.output_path.empty() ? "/dev/null" : options.output_path;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in order, so this must follow the open. Sharing one open file gives both
    // streams a common offset, and they do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = spawn_raw(with_netns(argv, options.netns), &actions, error);
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0) return nullptr;
    return std::unique_ptr<Process>(new Process(pid, open_pidfd(pid)));
}

Process::~Process() {
    // Must come before the close, because waiting polls the pidfd.
    stop();
    if (pidfd_ >= 0) close(pidfd_);
}

std::optional<int> Process::wait_exit(uint32_t timeout_ms) {
    // The code is kept because a second `waitpid` on a reaped child would fail and turn the result
    // into -1.
    if (!exit_code_) exit_code_ = reap(pid_, pidfd_, timeout_ms);
    return exit_code_;
}

int Process::stop(uint32_t grace_ms) {
    if (exit_code_) return *exit_code_;
    kill(-pid_, SIGTERM);
    if (wait_exit(grace_ms)) return *exit_code_;
    kill(-pid_, SIGKILL);
    // SIGKILL cannot be refused; the bound only guards against a stuck kernel.
    if (!wait_exit(10000)) exit_code_ = -1;
    return *exit_code_;
}

RunResult run_command(const std::vector<std::string>& argv, uint32_t timeout_ms,
                      const std::string& netns) {
    RunResult result;
    int fds[2];
    // Close-on-exec keeps the pipe out of children that other threads start meanwhile; the copies
    // made by dup2 in this child do not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.output = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::string error;
    pid_t pid = spawn_raw(with_netns(argv, netns), &actions, &error);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or the read loop would never see end of file.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        result.output = error;
        return result;
    }
    const uint64_t deadline = now_ms() + timeout_ms;
    char buf[4096];
    for (;;) {
        uint64_t now = now_ms();
        if (now >= deadline) {
            result.timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(deadline - now));
        if (r < 0 && errno == EINTR) continue;
        // A `poll` time-out goes back to the deadline check, which records it.
        if (r <= 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // every writer closed
        result.output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int pidfd = open_pidfd(pid);
    uint64_t now = now_ms();
    std::optional<int> code;
    // Output can end before the process does, so it gets the time left: with a limit of 10000 ms
    // and output closed after 3000, up to 7000 more.
    if (!result.timed_out) code = reap(pid, pidfd, deadline > now ? deadline - now : 0);
    if (!code) {
        result.timed_out = true;
        // Kills the whole group, then reaps the child so that no zombie stays. Output read so far
        // is kept.
        kill(-pid, SIGKILL);
        reap(pid, pidfd, 10000);
    } else {
        result.exit_code = *code;
    }
    if (pidfd >= 0) close(pidfd);
    return result;
}

}  // namespace netlab
