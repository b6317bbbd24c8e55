// Every thread the program starts passes through here, whoever starts it:
// our code, Qt, its media framework and GLib, PulseAudio, libcurl, the
// decoders. That closes two roads on which a library cannot be trusted with
// a thread the system refuses (a pids limit reached, EAGAIN):
//  - While the program starts, a refused thread ends it at once with its
//    message and exit status 1. Libraries that abort on a refused thread
//    (GLib), wait for ever for one (Qt's D-Bus, libpulse), or lose the work
//    given to it (Qt's thread pool) are brought up then, so a refusal in
//    them is seen and said instead of being a crash or a hang.
//  - libpulse takes a refused thread of its threaded main loop for a started
//    one (it reads pthread_create's error number as success) and later
//    joins it. Such a start now fails, and the loop is never stopped or
//    freed, so nothing waits on or joins a thread that never was.
//
// Linked into a program, never into a library: the program's own
// definitions are found first in the process, before the C library's, the
// sanitizers' and libpulse's. A program that links platform::thread_guard
// gets both by that alone.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::thread_guard {

// While one lives, a thread start the system refuses ends the process:
// `message` on standard error, exit status 1, and no destructor or exit
// handler run (one may wait for the work the refused thread lost). One at a
// time; made and ended on one thread.
class RefusalEndsProcess {
public:
    explicit RefusalEndsProcess(std::string_view message);
    ~RefusalEndsProcess();
    RefusalEndsProcess(const RefusalEndsProcess&) = delete;
    RefusalEndsProcess& operator=(const RefusalEndsProcess&) = delete;
};

// True when the process's thread starts pass through the guard (the
// program exports its definitions; see CMakeLists.txt).
bool Installed();

// Thread starts the system refused so far: in the whole process, and those
// asked for by the calling thread.
uint64_t RefusedStarts();
uint64_t RefusedStartsOnThisThread();

}  // namespace platform::thread_guard
