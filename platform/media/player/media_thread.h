// The process's media thread: every player's media objects (the media
// framework's player, its sound output and its video sink) are made, driven
// and destroyed there, never on the GUI thread. Loading the media framework,
// opening a file and setting a pipeline up take from a fraction of a second
// to several seconds, and a source that does not answer holds its caller:
// none of that may reach the window.
//
// The picture thread makes the players' pictures (picture_maker.h): the
// media thread takes each frame from the framework within the time the
// framework allows and does no more with it.
//
// Each thread starts on first use and runs an event loop until the
// application object ends; then the objects still waiting for deletion there
// go (the media thread's first: they hand their picture makers on for
// deletion), and each thread is joined with a limit.
#pragma once

class QThread;

namespace platform::media {

// The media thread and the picture thread (started on the first call, and on
// a later one while a start was refused; GUI thread).
QThread* MediaThread();
QThread* PictureThread();

}  // namespace platform::media
