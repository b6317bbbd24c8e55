// The one worker that runs the LAN search and writes the local device list,
// so the GUI thread never waits for the search. A second start while one
// runs does nothing (the running one writes the list). The worker is joined
// when the program's statics go (a search still running is cancelled then),
// or by `JoinLocalListWorker`.
#pragma once

#include <string>

namespace corvane::devices {

// Starts the worker; false when one already runs or the system refused the
// thread.
bool StartLocalListWorker(std::string account_user);
// Starts the worker again when the last start was refused its thread (no
// search has written the list since): the list's next reader asks for it.
// True when it runs now.
bool RestartRefusedLocalListWorker(std::string account_user);
bool LocalListWorkerRunning();
// Waits for the worker (program end, tests).
void JoinLocalListWorker();

}  // namespace corvane::devices
