#include "corvane/shell/startup/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>

namespace corvane::shell {

namespace {

constexpr std::array<int, 3> kQuitSignals = {SIGTERM, SIGHUP, SIGINT};

// The pipe's end the handler writes to; -1 while no object catches them.
// Lock-free, so the handler may read it.
std::atomic<int> g_quit_pipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// The pipe, made once and kept for the process's life: a handler still
// running on another thread when an object goes never writes into a
// descriptor closed and reused meanwhile. {read, write}; -1 when it could
// not be made.
const std::array<int, 2>& QuitPipe() {
    static const std::array<int, 2> pipe = [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::array<int, 2>{-1, -1};
        return std::array<int, 2>{fds[0], fds[1]};
    }();
    return pipe;
}

// Reads what the pipe holds; true when it held a quit.
bool DrainQuitPipe(int read_fd) {
    char bytes[64];
    bool asked = false;
    for (;;) {
        const ssize_t n = ::read(read_fd, bytes, sizeof bytes);
        if (n > 0) {
            asked = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return asked;
    }
}

std::array<struct sigaction, kQuitSignals.size()> g_former{};

// Only async-signal-safe work: one byte into a non-blocking pipe (a full
// pipe already holds a quit), errno as it was.
extern "C" void NoteQuitSignal(int) {
    const int saved = errno;
    const int fd = g_quit_pipe.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() {
    const auto [read_fd, write_fd] = QuitPipe();
    if (read_fd < 0) return;
    // A quit of an earlier object's time is not this one's.
    DrainQuitPipe(read_fd);
    read_fd_ = read_fd;
    g_quit_pipe = write_fd;
    struct sigaction action {};
    action.sa_handler = NoteQuitSignal;
    sigemptyset(&action.sa_mask);
    // An interrupted system call of another thread goes on.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kQuitSignals.size(); ++i) {
        if (::sigaction(kQuitSignals[i], &action, &g_former[i]) != 0) {
            for (size_t j = 0; j < i; ++j)
                ::sigaction(kQuitSignals[j], &g_former[j], nullptr);
            g_quit_pipe = -1;
            return;
        }
    }
    notifier_ = std::make_unique<QSocketNotifier>(read_fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { Drain(); });
}

QuitSignals::~QuitSignals() {
    if (notifier_) {
        for (size_t i = 0; i < kQuitSignals.size(); ++i)
            ::sigaction(kQuitSignals[i], &g_former[i], nullptr);
    }
    notifier_.reset();
    g_quit_pipe = -1;
}

void QuitSignals::Drain() {
    // A quit may end the process, or make another loop run; a copy runs.
    if (DrainQuitPipe(read_fd_) && quit_) {
        const std::function<void()> quit = quit_;
        quit();
    }
}

}  // namespace corvane::shell
