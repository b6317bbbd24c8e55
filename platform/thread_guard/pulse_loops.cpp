// libpulse's threaded main loop, as the process's libraries reach it: a
// start whose thread the system refused fails, and such a loop is never
// stopped or freed. libpulse (16.1) takes pthread_create's error number for
// success: its start answers 0 for a thread that never ran, a caller then
// waits for ever on the loop, and stopping or freeing the loop joins a
// thread that never was.
#include <dlfcn.h>
#include <pulse/thread-mainloop.h>

#include <mutex>
#include <vector>

#include "platform/thread_guard/thread_guard.h"

namespace {

// libpulse's own definition of `name`: the one after the program's, or,
// where libpulse came only with a module loaded on its own (not in the
// process's global scope), that module's.
void* PulseSymbol(const char* name) {
    if (void* next = dlsym(RTLD_NEXT, name)) return next;
    void* library = dlopen("libpulse.so.0", RTLD_LAZY | RTLD_NOLOAD);
    void* symbol = library ? dlsym(library, name) : nullptr;
    if (library) dlclose(library);  // RTLD_NOLOAD took a reference of its own
    return symbol;
}

template <class Fn>
Fn Pulse(const char* name) {
    return reinterpret_cast<Fn>(PulseSymbol(name));
}

std::mutex g_mutex;

// Loops whose thread was refused, kept for the life of the process: never
// destroyed, so what they hold stays reachable to the end.
std::vector<pa_threaded_mainloop*>& RefusedLoops() {
    static auto* loops = new std::vector<pa_threaded_mainloop*>;
    return *loops;
}

bool Refused(pa_threaded_mainloop* loop) {
    std::lock_guard lock(g_mutex);
    for (pa_threaded_mainloop* refused : RefusedLoops())
        if (refused == loop) return true;
    return false;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int pa_threaded_mainloop_start(pa_threaded_mainloop* m) {
    using StartFn = int (*)(pa_threaded_mainloop*);
    static const auto start = Pulse<StartFn>("pa_threaded_mainloop_start");
    if (start == nullptr) return -1;
    const uint64_t before = platform::thread_guard::RefusedStartsOnThisThread();
    const int result = start(m);
    if (result < 0 || platform::thread_guard::RefusedStartsOnThisThread() == before) return result;
    std::lock_guard lock(g_mutex);
    RefusedLoops().push_back(m);
    return -1;
}

__attribute__((visibility("default"))) void pa_threaded_mainloop_stop(pa_threaded_mainloop* m) {
    using StopFn = void (*)(pa_threaded_mainloop*);
    static const auto stop = Pulse<StopFn>("pa_threaded_mainloop_stop");
    if (stop != nullptr && !Refused(m)) stop(m);
}

__attribute__((visibility("default"))) void pa_threaded_mainloop_free(pa_threaded_mainloop* m) {
    using FreeFn = void (*)(pa_threaded_mainloop*);
    static const auto free_loop = Pulse<FreeFn>("pa_threaded_mainloop_free");
    if (free_loop != nullptr && !Refused(m)) free_loop(m);
}

}  // extern "C"
