// Starting a worker thread without ending the client when the system
// refuses one: the caller learns of the refusal and shows its failure text
// or drops the work, as when the work itself fails.
#pragma once

#include <thread>
#include <utility>

#include "platform/base/thread_start.h"

namespace corvane::app {

// Starts `work` on a new thread held by `thread`, which must hold none
// (joined or never started). False when the system refused: `thread` stays
// empty and `work` never runs.
template <class Work>
[[nodiscard]] bool StartThread(std::thread& thread, Work&& work) noexcept {
    return platform::TryStartThread(thread, std::forward<Work>(work));
}

}  // namespace corvane::app
