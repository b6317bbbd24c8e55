// Qt's media framework (its GStreamer integration), its sound devices and the
// threads its playbacks stream on, made once for the process. Loading the
// framework starts threads in GStreamer, GLib and libpulse, and those
// libraries cannot take a refused thread: GLib ends the process on one, the
// sound device list waits for ever for one, and a streaming thread refused
// to a playback leaves its task marked as running, so that the pipeline's
// stop waits for it for ever. A program makes them at its start, where a
// refused thread is seen and said (platform/thread_guard), not at its first
// player, and its playbacks then never ask for a streaming thread.
#pragma once

namespace platform::media {

// Streaming threads kept for the playbacks: two playbacks at once need about
// twelve (each has the file's, the demuxer's, two queues' and the sound's
// and the picture's). More are made when more are needed, and kept too.
inline constexpr int kKeptStreamingThreads = 16;

// Loads the framework and its sound devices on the calling thread (the GUI
// thread, with an application object), and makes the streaming threads
// without waiting for them; later calls do nothing.
void LoadMediaFramework();

}  // namespace platform::media
