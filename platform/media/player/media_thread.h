// The process's media thread: every player's media objects (the media
// framework's player, its sound output and its video sink) are made, driven
// and destroyed there, never on the GUI thread. Loading the media framework,
// opening a file and setting a pipeline up take from a fraction of a second
// to several seconds, and a source that does not answer holds its caller:
// none of that may reach the window.
//
// The thread starts on first use and runs an event loop until the
// application object ends; then the objects still waiting for deletion there
// go, and the thread is joined with a limit.
#pragma once

class QThread;

namespace platform::media {

// The media thread (started on the first call, and on a later one while a
// start was refused; GUI thread).
QThread* MediaThread();

}  // namespace platform::media
