// The sanitizer build of the program only: what the media framework keeps
// for the life of the process is not reported as leaked at its end. GLib,
// GObject and GStreamer keep their type registries and caches, and
// PulseAudio and GStreamer's sound elements keep the contexts and the main
// loop events of their connections (a sound server that is not there
// included), all loaded at the program's start. The program's own objects
// are not among them.
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgstreamer-1.0.so\n"
           "leak:libpulse.so\nleak:libpulsecommon\nleak:libgstpulseaudio.so\n"
           "leak:libsrt-gnutls.so\n";
}
