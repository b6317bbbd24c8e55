// Fontconfig keeps a cache of matched fonts for the life of the process
// that the leak checker reports at exit; it is not ours to free. Tests
// that draw text link this file.
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
