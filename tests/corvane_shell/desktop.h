// What the desktop tests share: a person's pointer and keyboard through the X
// server and the screen as the person sees it (tests/support/
// desktop_person.h), and waits that keep the GUI thread serving its events.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/desktop_person.h"
#include "tests/support/gui_events.h"
#include "tests/support/programs.h"

namespace shell_test {

// Long enough for a window manager on a busy machine; a real fault never
// ends the wait.
inline constexpr int kDesktopWaitMs = 30000;

inline bool WaitOnDesktop(const std::function<bool()>& done, int limit_ms = kDesktopWaitMs) {
    return test_support::RunEventsUntil(done, limit_ms);
}

// Where a window lies on the screen, as the X server has it.
inline QPoint XPlace(const QWidget& window) {
    const std::string info =
        test_support::run_program({"xwininfo", "-id", std::to_string(window.winId())}).output;
    QPoint place(-1, -1);
    const size_t x = info.find("Absolute upper-left X:");
    const size_t y = info.find("Absolute upper-left Y:");
    if (x != std::string::npos && y != std::string::npos) {
        int value = 0;
        if (std::sscanf(info.c_str() + x, "Absolute upper-left X: %d", &value) == 1)
            place.setX(value);
        if (std::sscanf(info.c_str() + y, "Absolute upper-left Y: %d", &value) == 1)
            place.setY(value);
    }
    return place;
}

// A person's drag in `window`: the left button pressed at `grip` (once the
// window has seen the press), the pointer moved by `shift` in `steps`, as a
// hand moves, and the button released. False when the press never reached
// the window.
inline bool PersonDrags(const QWidget* window, QPoint grip, QPoint shift, int steps) {
    // Notes a press of the left button in the window.
    class PressSeen final : public QObject {
    public:
        explicit PressSeen(const QWidget* window) : window_(window) {
            QCoreApplication::instance()->installEventFilter(this);
        }
        bool seen = false;

    protected:
        bool eventFilter(QObject* target, QEvent* event) override {
            const auto* widget = qobject_cast<const QWidget*>(target);
            if (event->type() == QEvent::MouseButtonPress && widget && widget->window() == window_)
                seen = true;
            return false;
        }

    private:
        const QWidget* window_;
    };
    PressSeen pressed(window);
    if (test_support::run_program({"xdotool", "mousemove", std::to_string(grip.x()),
                                   std::to_string(grip.y()), "mousedown", "1"})
                .status != 0 ||
        !WaitOnDesktop([&] { return pressed.seen; }))
        return false;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = grip + shift * step / steps;
        test_support::run_program(
            {"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y())});
        QCoreApplication::processEvents();
    }
    test_support::run_program({"xdotool", "mouseup", "1"});
    return true;
}

using test_support::OnScreen;
using test_support::PersonClicks;
using test_support::PersonDoubleClicks;
using test_support::PersonPresses;
using test_support::SaveScreen;
using test_support::ScreenRect;

}  // namespace shell_test
