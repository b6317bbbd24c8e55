// A stand-in for the outside skin library: LoadSkin writes the theme path it
// was given to the file that SKIN_PROBE_OUT names.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int LoadSkin(const char* theme) {
    const char* out = std::getenv("SKIN_PROBE_OUT");
    if (!out || !theme) return 0;
    if (std::FILE* file = std::fopen(out, "a")) {
        std::fprintf(file, "%s\n", theme);
        std::fclose(file);
    }
    return 1;
}
