// GStreamer and PulseAudio keep caches for the life of the process (type
// registries, the context of a sound server that is not there, the SRT
// library its network plugins load), and the video sink keeps the offscreen
// window it painted through, with its backing store, until the process
// ends. Only this program, which holds nothing but the player, carries
// these: the player's own objects are not among them.
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgstreamer-1.0.so\n"
           "leak:libpulse.so\nleak:libpulsecommon\nleak:libsrt-gnutls.so\n"
           "leak:libQt6Gui.so\nleak:libqoffscreen.so\n";
}
