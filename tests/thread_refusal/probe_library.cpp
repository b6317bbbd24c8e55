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
