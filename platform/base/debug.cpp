/*
 * Writes developer lines to stderr behind an environment switch and shortens secrets for display.
 */
#include "platform/base/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

bool debug_enabled() {
    // Read once, at the first call; changing the variable later has no effect.
    static const bool enabled = [] {
        const char* v = std::getenv("CORVANE_DEBUG");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return enabled;
}

void debug_log(const char* format, ...) {
    if (!debug_enabled()) return;
    // Text beyond 1023 characters is cut off.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s\n", line);
}

std::string mask_secret(std::string_view secret) {
    if (secret.empty()) return {};
    // "abcdef" gives "ab***", but "abcd" gives only "***".
    return std::string(secret.substr(0, secret.size() > 4 ? 2 : 0)) + "***";
}

}  // namespace platform
