// The process's pthread_create: the C library's (through the sanitizers'
// where they are built in), counted, and ending the process on a refusal
// while a RefusalEndsProcess lives.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/thread_guard/thread_guard.h"

namespace {

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<uint64_t> g_refused{0};
thread_local uint64_t t_refused = 0;

// The message, copied in whole before the flag is raised: the refusal may
// come on any thread, inside any library's locks, so ending takes nothing
// but write and _exit.
char g_message[1024];
size_t g_message_size = 0;
std::atomic<bool> g_ending{false};

CreateFn NextCreate() {
    // The definition after the program's: a preloaded one, the sanitizers'
    // or the C library's.
    static const auto next = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}

[[noreturn]] void EndProcess() {
    size_t written = 0;
    while (written < g_message_size) {
        const ssize_t n = ::write(STDERR_FILENO, g_message + written, g_message_size - written);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) written += static_cast<size_t>(n);
    }
    ::_exit(1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                                     const pthread_attr_t* attr,
                                                                     void* (*start)(void*),
                                                                     void* arg) {
    const CreateFn next = NextCreate();
    if (next == nullptr) return EAGAIN;
    const int result = next(thread, attr, start, arg);
    // EAGAIN is the system's refusal (a limit of tasks, no memory for a
    // stack); EPERM and EINVAL answer the caller's attributes, which Qt, for
    // one, asks again without.
    if (result == EAGAIN) {
        g_refused.fetch_add(1, std::memory_order_relaxed);
        ++t_refused;
        if (g_ending.load(std::memory_order_acquire)) EndProcess();
    }
    return result;
}

namespace platform::thread_guard {

RefusalEndsProcess::RefusalEndsProcess(std::string_view message) {
    g_message_size = std::min(message.size(), sizeof g_message);
    std::memcpy(g_message, message.data(), g_message_size);
    g_ending.store(true, std::memory_order_release);
}

RefusalEndsProcess::~RefusalEndsProcess() {
    g_ending.store(false, std::memory_order_release);
}

bool Installed() {
    // The process finds the program's own definition first.
    return dlsym(RTLD_DEFAULT, "pthread_create") == reinterpret_cast<void*>(&pthread_create);
}

uint64_t RefusedStarts() {
    return g_refused.load(std::memory_order_relaxed);
}

uint64_t RefusedStartsOnThisThread() {
    return t_refused;
}

}  // namespace platform::thread_guard
