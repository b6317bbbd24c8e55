/*
 * Starts a private pulseaudio process, feeds and queries it, and takes it down again. The
 * constructor does the whole start-up in order: it makes the folder tree, writes the daemon's
 * script, builds an environment that points into that tree, spawns the process and polls until it
 * answers. A failure on the way leaves ok_ false with a reason in error_. From then on pid_
 * carries the state: a positive value is a child still to be reaped, and -1 means there is nothing
 * to signal.
 */
#include "tests/platform_media/pulse_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/programs.h"
#include "tests/support/wait.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace mediatest {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStartLimitMs = 10000;
// Applies to each signal separately, so stop() can wait this long twice: after SIGTERM and again
// after SIGKILL.
constexpr uint32_t kStopLimitMs = 3000;

// A successful connect shows that something is listening; the connection is closed at once and no
// data is sent.
bool socket_answers(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than the field holds leaves the final zero from the initialisation
    // above in place as terminator.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

// Waits for `pid` to end within `limit_ms`; true when it ended.
bool reap(pid_t pid, uint32_t limit_ms) {
    return test_support::wait_until(
        [&] {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            // An error also counts as ended, since waitpid fails when there is no such child left
            // to wait for.
            return r == pid || r < 0;
        },
        limit_ms);
}

}  // namespace

PulseDaemon::PulseDaemon() {
    char pattern[] = "/tmp/corvane-pulse-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a string literal.
    if (mkdtemp(pattern) == nullptr) {
        error_ = "no temporary folder";
        return;
    }
    dir_ = pattern;
    for (const char* sub : {"runtime", "state", "home", "config"}) {
        fs::create_directories(fs::path(dir_) / sub);
    }
    socket_path_ = dir_ + "/runtime/native";
    fifo_path_ = dir_ + "/talkmic.fifo";
    const std::string script = dir_ + "/default.pa";
    {
        // The enclosing block closes the stream, and so flushes the script to disk, before the
        // daemon is spawned to read it.
        std::ofstream out(script);
        // The null sink wakes when all it rendered has been played and hands
        // that render to its monitor's recordings at once, so sound a rewind
        // rewrites (a stream that ran empty and resumes, an uncork) never
        // reaches a recording: exactly the rewound bytes would be missing.
        // Without rewinds the monitor records every sample the sink plays.
        out << ".fail\n"
            << "load-module module-null-sink sink_name=" << kSink
            << " format=s16le rate=8000 channels=1 norewinds=1\n"
            << "load-module module-pipe-source source_name=" << kPipeSource
            << " file=" << fifo_path_ << " format=s16le rate=8000 channels=1\n"
            << "set-default-sink " << kSink << "\n"
            << "set-default-source " << kPipeSource
            << "\n"
            // Last, so that a socket that answers means everything is loaded.
            << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_path_
            << "\n";
    }
    // Inherited PULSE_, XDG_ and HOME entries are dropped before the private ones are added;
    // otherwise the daemon could pick up the user's own configuration or runtime folder.
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "PULSE_", 6) == 0 || std::strncmp(*e, "XDG_", 4) == 0 ||
            std::strncmp(*e, "HOME=", 5) == 0) {
            continue;
        }
        env_strings.emplace_back(*e);
    }
    env_strings.push_back("HOME=" + dir_ + "/home");
    env_strings.push_back("XDG_RUNTIME_DIR=" + dir_ + "/runtime");
    env_strings.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
    env_strings.push_back("PULSE_RUNTIME_PATH=" + dir_ + "/runtime");
    env_strings.push_back("PULSE_STATE_PATH=" + dir_ + "/state");
    // The pointers refer into env_strings, so they are collected after its last push_back: growing
    // the vector could move the strings. The closing null marks the end of the list.
    std::vector<char*> envp;
    for (std::string& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Staying in the foreground keeps pid_ the daemon's own process id. -n skips the default
    // script, -F names ours, and the idle time of -1 keeps the daemon alive without clients.
    std::vector<std::string> argv_strings = {
        "pulseaudio",           "--daemonize=no",  "--exit-idle-time=-1", "-n", "-F", script,
        "--use-pid-file=false", "--disallow-exit", "--log-target=stderr"};
    // As root the daemon wants a system instance unless told otherwise.
    if (geteuid() == 0) argv_strings.push_back("--system=false");
    std::vector<char*> argv;
    for (std::string& a : argv_strings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string log = dir_ + "/pulseaudio.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT, 0600);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself. pid_ is unspecified after a failure, so it is
    // reset to keep stop() from signalling an unrelated process.
    if (spawned != 0) {
        pid_ = -1;
        error_ = "cannot start pulseaudio";
        return;
    }
    ok_ = wait_ready(kStartLimitMs);
}

PulseDaemon::~PulseDaemon() {
    // The daemon has to be gone before its folder is deleted, or it could still be writing there.
    stop();
    if (!dir_.empty()) {
        // The overload with an error code reports failure without throwing, which matters in a
        // destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
}

bool PulseDaemon::wait_ready(uint32_t timeout_ms) {
    bool ended = false;
    const bool answered = test_support::wait_until(
        [&] {
            if (socket_answers(socket_path_) && fs::exists(fifo_path_)) return true;
            int status = 0;
            // A child that has died ends the wait early instead of using up the whole limit. This
            // call also reaps it.
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            return ended;
        },
        timeout_ms);
    // Checked first because an ended child also makes the wait return true. Its id is forgotten,
    // as the system may reuse it; after a mere timeout pid_ stays set so that the destructor can
    // stop the process.
    if (ended) {
        pid_ = -1;
        error_ = "pulseaudio ended at start-up (see " + dir_ + "/pulseaudio.log)";
        return false;
    }
    if (!answered) error_ = "pulseaudio did not answer in time";
    return answered;
}

void PulseDaemon::stop() {
    // kill() with 0 or -1 would address a whole group of processes, so such values must not get
    // past here.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!reap(pid_, kStopLimitMs)) {
        ::kill(pid_, SIGKILL);
        reap(pid_, kStopLimitMs);
    }
    pid_ = -1;
}

void PulseDaemon::kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // Waiting for the end lets the caller go on with the process gone, and clears pid_ for the
    // later stop().
    reap(pid_, kStopLimitMs);
    pid_ = -1;
}

bool PulseDaemon::feed_source(const std::vector<int16_t>& samples) {
    const int fd = ::open(fifo_path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    size_t left = samples.size() * sizeof(int16_t);
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, left);
        if (n <= 0) {
            ok = false;
            break;
        }
        // A write to a pipe may take just part of the data, so the loop goes on from the first
        // unwritten byte.
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

// Counts the newlines pactl prints, one line per stream; -1 tells a failed query apart from no
// streams.
int PulseDaemon::record_streams() const {
    const test_support::ProgramResult result = test_support::run_program(
        {"pactl", "list", "short", "source-outputs"}, {"PULSE_SERVER=" + server()});
    if (result.status != 0) return -1;
    int lines = 0;
    for (char c : result.output)
        lines += c == '\n';
    return lines;
}

}  // namespace mediatest
