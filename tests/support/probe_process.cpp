/*
 * Runs one program in a forked child and reports how it ended and what it printed. Everything that
 * allocates is prepared before the fork; the child only sets its group, joins the refusing group
 * if asked, redirects its streams and executes. The parent polls until the end or the deadline,
 * kills the child's process group, reaps the child and then reads the log.
 */
#include "tests/support/probe_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/thread_refusal.h"

extern char** environ;

namespace test_support {

namespace {

// Inherited entries come first, without those whose name, the part before '=', is also in `given`:
// a given "HOME=/a" drops an inherited "HOME=/b".
std::vector<std::string> Environment(const std::vector<std::string>& given) {
    const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view inherited(*e);
        if (std::none_of(given.begin(), given.end(),
                         [&](const std::string& g) { return name_of(g) == name_of(inherited); }))
            env.emplace_back(inherited);
    }
    env.insert(env.end(), given.begin(), given.end());
    return env;
}

// The child's own process id in decimal, without allocating (after fork
// only async-signal-safe calls are made).
size_t FormatPid(char* text, size_t size) {
    char digits[24];
    size_t n = 0;
    // Digits come out lowest first, so 4071 is stored as 1704 and turned round below. No
    // terminating null is written; the caller uses the length.
    for (long pid = ::getpid(); pid > 0 && n < sizeof digits; pid /= 10)
        digits[n++] = static_cast<char>('0' + pid % 10);
    size_t length = 0;
    while (n > 0 && length < size)
        text[length++] = digits[--n];
    return length;
}

}  // namespace

ProbeEnd run_probe(const ProbeRun& run) {
    ProbeEnd end;
    if (run.argv.empty()) {
        end.error = "no program";
        return end;
    }
    // Declared out here so that the group lasts until the child has been reaped.
    std::unique_ptr<RefusalGroup> group;
    if (run.refuse_threads) {
        group = std::make_unique<RefusalGroup>();
        if (!group->ok()) {
            end.error = group->error();
            return end;
        }
    }
    TempDir dir;
    const std::string log = (dir.path() / "output").string();
    const std::string tasks = group ? group->tasks().string() : std::string();
    // env_text and argv_text own the characters the pointer arrays refer to, so neither may change
    // before the child executes.
    std::vector<std::string> env_text = Environment(run.env);
    std::vector<char*> env;
    for (std::string& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text = run.argv;
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A file, unlike a pipe, cannot fill up and block a probe that prints a lot. dup2 clears
    // close-on-exec on the copies, so the program still gets them.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0) {
        end.error = "cannot open the probe's files";
        if (out >= 0) ::close(out);
        if (in >= 0) ::close(in);
        return end;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A process group of its own, for the end; then the process moves
        // itself into the refusing group before it runs anything.
        ::setpgid(0, 0);
        if (!tasks.empty()) {
            char text[24];
            const size_t length = FormatPid(text, sizeof text);
            const int fd = ::open(tasks.c_str(), O_WRONLY | O_CLOEXEC);
            // A failed setup exits with 126 and a failed execve with 127. Both reach the caller as
            // an ordinary exit status, with `error` left empty.
            if (fd < 0 || ::write(fd, text, length) != static_cast<ssize_t>(length)) ::_exit(126);
            ::close(fd);
        }
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
        ::execve(argv[0], argv.data(), env.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(in);
    if (pid < 0) {
        end.error = "cannot fork";
        return end;
    }
    ::setpgid(pid, pid);  // as the child does, whichever comes first
    const auto deadline = std::chrono::steady_clock::now() + run.deadline;
    end.ended = false;
    for (;;) {
        // Seen ended but not reaped: its id still names its group below.
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 while the child still runs; the zeroed si_pid tells
        // the two cases apart.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            end.ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What the probe started (a sound server, say) ends with it.
    ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After a deadline the wait status can show the SIGKILL sent above, so status and signal keep
    // their defaults.
    if (end.ended && WIFEXITED(status)) end.status = WEXITSTATUS(status);
    if (end.ended && WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    std::ifstream text(log);
    end.output.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
    return end;
}

}  // namespace test_support
