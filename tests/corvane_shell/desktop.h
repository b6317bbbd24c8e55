// What the desktop tests share: a person's pointer and keyboard through the X
// server and the screen as the person sees it (tests/support/
// desktop_person.h), and waits that keep the GUI thread serving its events.
#pragma once

#include <functional>

#include "tests/support/desktop_person.h"
#include "tests/support/gui_events.h"

namespace shell_test {

// Long enough for a window manager on a busy machine; a real fault never
// ends the wait.
inline constexpr int kDesktopWaitMs = 30000;

inline bool WaitOnDesktop(const std::function<bool()>& done, int limit_ms = kDesktopWaitMs) {
    return test_support::RunEventsUntil(done, limit_ms);
}

using test_support::OnScreen;
using test_support::PersonClicks;
using test_support::PersonPresses;
using test_support::SaveScreen;
using test_support::ScreenRect;

}  // namespace shell_test
