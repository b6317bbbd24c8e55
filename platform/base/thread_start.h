// Starting a thread without an exception when the system refuses one (its
// limit of threads reached, no memory for a stack). std::thread's
// constructor throws then; out of a library call or a GUI handler that ends
// the program. The caller learns of the refusal instead and reports it as a
// failure of its own call, as when the work itself fails.
#pragma once

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

// Starts `work` on a new thread held by `thread`, which must hold none
// (joined or never started). False when the system refused: `thread` stays
// empty and `work` never runs (what it captured is let go).
template <class Work>
[[nodiscard]] bool TryStartThread(std::thread& thread, Work&& work) noexcept {
    try {
        thread = std::thread(std::forward<Work>(work));
        return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

}  // namespace platform
