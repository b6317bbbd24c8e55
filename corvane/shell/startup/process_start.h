// The process's start, before the client's run: the application object and
// the libraries that cannot take a thread refused later (Qt's D-Bus thread
// and X connection reader, its paint pool, the media framework and its
// sound devices), brought up while a refused thread ends the process with
// its message.
#pragma once

#include <QApplication>
#include <memory>

namespace corvane::shell {

// Makes the application object and brings those up. The system refusing a
// thread meanwhile ends the process with exit status 1, having said so on
// stderr in the system's language; no window shows before. The program
// must link platform::thread_guard.
std::unique_ptr<QApplication> StartProcess(int& argc, char** argv);

}  // namespace corvane::shell
