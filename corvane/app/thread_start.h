// Starting a worker thread without ending the client when the system
// refuses one (its limit of threads reached, no memory for a stack): the
// std::thread constructor throws then, and an exception out of a GUI
// handler ends the program. The caller learns of the refusal instead and
// shows its failure text or drops the work, as when the work itself fails.
#pragma once

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace corvane::app {

// Starts `work` on a new thread held by `thread`, which must hold none
// (joined or never started). False when the system refused: `thread` stays
// empty and `work` never runs.
template <class Work>
[[nodiscard]] bool StartThread(std::thread& thread, Work&& work) noexcept {
    try {
        thread = std::thread(std::forward<Work>(work));
        return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

}  // namespace corvane::app
