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
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    g_quit_pipe = write_fd_;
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
    if (read_fd_ >= 0) ::close(read_fd_);
    if (write_fd_ >= 0) ::close(write_fd_);
}

void QuitSignals::Drain() {
    char bytes[64];
    bool asked = false;
    for (;;) {
        const ssize_t n = ::read(read_fd_, bytes, sizeof bytes);
        if (n > 0) {
            asked = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    // A quit may end the process, or make another loop run; a copy runs.
    if (asked && quit_) {
        const std::function<void()> quit = quit_;
        quit();
    }
}

}  // namespace corvane::shell
