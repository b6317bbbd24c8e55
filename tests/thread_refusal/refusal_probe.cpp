// Starts six threads (the 4th and 5th through the probe library, the others
// from here; with an argument K, the K-th through the library's call chain
// whose stack's text passes 16 KB) and prints one line for each: "<start>
// ran", or "<start> EAGAIN" when std::thread threw std::system_error for
// EAGAIN; then "clean" when the preload's settings and the preload itself
// are out of the environment that a program started from here would get.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

extern "C" bool refusal_probe_start(std::thread* thread, std::function<void()>* work);
extern "C" bool refusal_probe_long_stack_start(std::thread* thread, std::function<void()>* work);

namespace {

bool StartHere(std::thread* thread, std::function<void()>* work) {
    try {
        *thread = std::thread(*work);
        return true;
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::resource_unavailable_try_again) throw;
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int long_stack = argc > 1 ? std::atoi(argv[1]) : 0;
    std::atomic<int> ran[7] = {};
    for (int start = 1; start <= 6; ++start) {
        std::function<void()> work = [&ran, start] { ran[start] = 1; };
        std::thread thread;
        const bool started = start == long_stack ? refusal_probe_long_stack_start(&thread, &work)
                             : start == 4 || start == 5 ? refusal_probe_start(&thread, &work)
                                                        : StartHere(&thread, &work);
        if (started) thread.join();
        std::printf("%d %s\n", start, started && ran[start] ? "ran" : started ? "lost" : "EAGAIN");
    }
    const char* preload = std::getenv("LD_PRELOAD");
    const bool clean = std::getenv("CORVANE_REFUSE_START") == nullptr &&
                       std::getenv("CORVANE_REFUSE_AT") == nullptr &&
                       std::getenv("CORVANE_THREAD_LOG") == nullptr &&
                       (preload == nullptr || std::strstr(preload, "thread_refusal") == nullptr);
    std::printf("%s\n", clean ? "clean" : "not clean");
    return 0;
}
