// What the desktop tests share: a person's pointer and keyboard through the X
// server (xdotool), the screen as the person sees it, and waits that keep the
// GUI thread serving its events.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/gui_events.h"
#include "tests/support/programs.h"

namespace shell_test {

// Long enough for a window manager on a busy machine; a real fault never
// ends the wait.
inline constexpr int kDesktopWaitMs = 30000;

inline bool WaitOnDesktop(const std::function<bool()>& done, int limit_ms = kDesktopWaitMs) {
    return test_support::RunEventsUntil(done, limit_ms);
}

// Clicks (or double clicks) the left button at a point of the screen.
inline bool PersonClicks(QPoint global, int clicks = 1) {
    return test_support::run_program({"xdotool", "mousemove", std::to_string(global.x()),
                                      std::to_string(global.y()), "click", "--repeat",
                                      std::to_string(clicks), "--delay", "60", "1"})
               .status == 0;
}

// Presses and releases a key (an X key name such as "Escape") in the window
// that has the keyboard.
inline bool PersonPresses(const char* key) {
    return test_support::run_program({"xdotool", "key", key}).status == 0;
}

inline QRect ScreenRect() {
    return QGuiApplication::primaryScreen()->geometry();
}

// Where a widget lies on the screen.
inline QRect OnScreen(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The whole screen as a person sees it, saved when CORVANE_SHOT_DIR names a
// folder.
inline void SaveScreen(const std::string& name) {
    const char* dir = std::getenv("CORVANE_SHOT_DIR");
    if (!dir) return;
    // Every window painted as it is now, before the picture is taken.
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->repaint();
    QCoreApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

}  // namespace shell_test
