// Storing the remembered login off the GUI thread: the write of user.xin is
// flushed to disk, and the first remembered login creates the user's key
// file, both slow enough on a busy disk to freeze the window. One worker
// takes the saves in the order they were asked for; each save's outcome is
// handed back on the thread of the object that asked.
#pragma once

#include <QObject>
#include <functional>
#include <string>

namespace corvane::shell {

// Queues SaveLogin(remember, user, password). `done(saved)` runs on
// `context`'s thread once the save has ended; not at all when `context` is
// gone by then (the save itself still happens). False when the system
// refused the worker its thread: nothing is saved (`done(false)` follows),
// and the save may be asked for again.
bool SaveLoginInBackground(QObject* context, bool remember, std::string user, std::string password,
                           std::function<void(bool saved)> done);

// Waits until every queued save has been written (program end, tests).
void FlushLoginSaves();

}  // namespace corvane::shell
