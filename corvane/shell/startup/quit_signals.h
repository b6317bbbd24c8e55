// SIGTERM, SIGHUP and SIGINT (a session's end at logout or shutdown, a kill,
// Ctrl+C in a terminal) ask the program to quit as a person does. The
// handler only writes a byte into a pipe; the GUI thread reads it at the
// next turn of whatever event loop it runs (the login dialog's, a modal
// window's, the main window's) and runs the quit set for that moment there.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace corvane::shell {

class QuitSignals {
public:
    // Catches the three signals from now on (one object at a time). GUI
    // thread, with the application object made.
    QuitSignals();
    // Gives the signals their former actions back.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the pipe or a handler could not be set up (the signals
    // then keep their former actions).
    bool ok() const { return notifier_ != nullptr; }

    // What a quit does from now on; signals that come together run it once.
    // GUI thread.
    void OnQuit(std::function<void()> quit) { quit_ = std::move(quit); }

private:
    void Drain();

    int read_fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> quit_;
};

}  // namespace corvane::shell
