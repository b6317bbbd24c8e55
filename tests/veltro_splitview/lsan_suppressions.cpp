// Fontconfig keeps a pattern it made while Qt first laid out text (the
// "Loading..." label, the menus) for the life of the process; the leak
// checker sees it at exit. Nothing of ours is hidden by this.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
