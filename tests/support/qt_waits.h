// Qt Test's waits with a limit that only a window or a state that never
// comes reaches. Their own default, 5 s, is a time a busy machine exceeds:
// a window is shown once the X server and the window manager have run, and
// a layout once the test's own thread has.
#pragma once

#include <QTest>
#include <utility>

namespace test_support {

inline constexpr int kQtWaitLimitMs = 120000;

template <class Window>
bool WaitWindowExposed(Window* window) {
    return QTest::qWaitForWindowExposed(window, kQtWaitLimitMs);
}

template <class Window>
bool WaitWindowActive(Window* window) {
    return QTest::qWaitForWindowActive(window, kQtWaitLimitMs);
}

}  // namespace test_support
