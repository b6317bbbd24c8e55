// The probe's starts made from a library of their own, so that a start can
// be named by its object's name or by its symbol's.
#include <functional>
#include <system_error>
#include <thread>

extern "C" __attribute__((visibility("default"), noinline)) bool refusal_probe_start(
    std::thread* thread, std::function<void()>* work) {
    try {
        *thread = std::thread(*work);
        return true;
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::resource_unavailable_try_again) throw;
        return false;
    }
}

// A type named by over a thousand characters, so that each symbol that names
// it is as long: C++ names made of templates run to that. (Not in an unnamed
// namespace: the symbols that name it would not be exported.)
#define PROBE_TIMES4(name) PROBE_TIMES4_(name)
#define PROBE_TIMES4_(name) name##name##name##name
#define PROBE_LONG_NAME PROBE_TIMES4(PROBE_TIMES4(PROBE_TIMES4(a_long_probe_type_name_)))
struct PROBE_LONG_NAME {};
using LongNamed = PROBE_LONG_NAME;

// A call chain of exported functions with long symbols, each keeping its
// frame, that starts its thread at the bottom.
template <int Depth>
__attribute__((visibility("default"), noinline)) bool refusal_probe_long_start(
    const LongNamed& named, std::thread* thread, std::function<void()>* work) {
    bool started;
    if constexpr (Depth == 0)
        started = refusal_probe_start(thread, work);
    else
        started = refusal_probe_long_start<Depth - 1>(named, thread, work);
    // After the call, so it is no tail call.
    asm volatile("" ::: "memory");
    return started;
}

// A start whose caller's stack, as the preload logs it, passes 16 KB.
extern "C" __attribute__((visibility("default"), noinline)) bool refusal_probe_long_stack_start(
    std::thread* thread, std::function<void()>* work) {
    return refusal_probe_long_start<24>(LongNamed{}, thread, work);
}
