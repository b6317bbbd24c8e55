// The client's start and its first recording while the system refuses
// threads, in a process of its own: a crash, an abort or a wait for ever
// cannot be caught from inside. Linked with the program's thread guard, as
// the client is.
//
//   paint_pool              the start, refused a thread of the paint pool
//                           (the pool's probe thread given): says so, exit 1
//   play FILE server|none [made-refused]
//                           the client's start, then FILE played while every
//                           thread of the process is refused, with a sound
//                           server or none: the player tells how it went;
//                           once threads are given FILE plays with its
//                           picture, and the process ends (exit 0). With
//                           made-refused the player is made while refused
//                           too (its media and picture threads refused)
#include <QApplication>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "corvane/shell/startup/client_start.h"
#include "corvane/shell/startup/process_start.h"
#include "platform/media/player/player.h"
#include "platform/thread_guard/thread_guard.h"
#include "platform/ui/paint_pool.h"
#include "tests/platform_media/pulse_daemon.h"
#include "tests/support/gui_events.h"
#include "tests/support/thread_refusal.h"

namespace {

using platform::media::PlayerState;

int Fail(const std::string& what) {
    std::fprintf(stderr, "refused_libraries_probe: %s\n", what.c_str());
    return 2;
}

int PaintPool(int argc, char** argv) {
    // As the client's start (process_start.cpp) up to the pool.
    const platform::thread_guard::RefusalEndsProcess refusal_ends(
        corvane::shell::ThreadsRefusedLine());
    QApplication app(argc, argv);
    // Two pool threads at least, so that one of them is refused whatever
    // the machine: the group has room for one thread besides this one, the
    // pool's probe, which ends at once.
    QThreadPool::globalInstance()->setMaxThreadCount(
        std::max(2, QThreadPool::globalInstance()->maxThreadCount()));
    {
        test_support::ThreadRefusal refusal(1);
        if (!refusal.active()) return Fail(refusal.error());
        platform::ui::KeepPaintPoolThreads();
    }
    std::fprintf(stderr, "refused_libraries_probe: the start went on\n");
    // Without the guard the application's end would wait here for ever for
    // the job the refused thread lost.
    return 0;
}

const char* StateName(PlayerState state) {
    switch (state) {
        case PlayerState::kEmpty:
            return "empty";
        case PlayerState::kLoading:
            return "loading";
        case PlayerState::kPlaying:
            return "playing";
        case PlayerState::kPaused:
            return "paused";
        case PlayerState::kStopped:
            return "stopped";
        case PlayerState::kEnded:
            return "ended";
        case PlayerState::kFailed:
            return "failed";
    }
    return "?";
}

int Play(int argc, char** argv, const char* recording, bool server, bool made_refused) {
    std::unique_ptr<mediatest::PulseDaemon> pulse;
    if (server) {
        pulse = std::make_unique<mediatest::PulseDaemon>();
        if (!pulse->ok()) return Fail("no sound server: " + pulse->error());
        ::setenv("PULSE_SERVER", pulse->server().c_str(), 1);
    } else {
        ::setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
    }
    const std::unique_ptr<QApplication> app = corvane::shell::StartProcess(argc, argv);
    std::unique_ptr<platform::media::Player> made;
    if (!made_refused) made = std::make_unique<platform::media::Player>();
    const QString path = QString::fromLocal8Bit(recording);
    // The limits end a hang only: a player that says nothing for a minute
    // is the fault looked for (the test's deadline is beyond both).
    constexpr int kLimitMs = 60000;
    {
        test_support::ProcessRefusal refusal;
        if (!refusal.active()) return Fail(refusal.error());
        if (!made) made = std::make_unique<platform::media::Player>();
        platform::media::Player& player = *made;
        player.resize(320, 300);
        player.show();
        player.PlayLocalFile(path);
        const bool told = test_support::RunEventsUntil(
            [&] { return player.state() == PlayerState::kFailed || !player.picture().isNull(); },
            kLimitMs);
        if (!told) {
            return Fail(std::string("refused, the player said nothing; it is ") +
                        StateName(player.state()));
        }
        std::fprintf(stderr, "refused_libraries_probe: refused, the player is %s%s%s\n",
                     StateName(player.state()), player.failure_detail().isEmpty() ? "" : ": ",
                     qPrintable(player.failure_detail()));
    }
    platform::media::Player& player = *made;
    player.PlayLocalFile(path);
    if (!test_support::RunEventsUntil([&] { return !player.picture().isNull(); }, kLimitMs))
        return Fail(std::string("threads given, no picture; the player is ") +
                    StateName(player.state()) + " " + qPrintable(player.failure_detail()));
    player.Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Fail("name one case");
    const std::string which = argv[1];
    if (!platform::thread_guard::Installed()) return Fail("the thread guard is not the process's");
    if (which == "paint_pool") return PaintPool(argc, argv);
    if (which == "play" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "made-refused")))
        return Play(argc, argv, argv[2], std::string(argv[3]) == "server", argc == 5);
    return Fail("no such case");
}
