// Threads Qt makes for itself once, at their first use, and never again.
// Qt tells of a thread the system refused only in a message, and goes on as
// if it ran: with its D-Bus thread refused, every D-Bus call waits for ever
// (the first accessible name, through the accessibility bridge, so no window
// ever shows); with the X connection's reader refused, no event is read. A
// program makes them first, where a refusal is seen, and ends with a clear
// failure instead.
#pragma once

#include <functional>

namespace platform::ui {

// Runs `start` on this thread; false when Qt was refused a thread that
// `start` started on it. Qt's critical message ("QThread::start: Thread
// creation error") is its only word of that; the watch reads it on its way
// to the handler in place.
bool StartWithQtThreads(const std::function<void()>& start);

// Makes Qt's D-Bus thread, without connecting to any bus; false when the
// system refused it. Call it first in the program, before the application
// object: where something made the thread before, nothing is seen here.
bool StartQtDBusThread();

}  // namespace platform::ui
