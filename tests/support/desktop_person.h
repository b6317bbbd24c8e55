// What a person does on a test's desktop (x_desktop.h): the pointer and the
// keyboard through the X server (xdotool), and the screen as the person sees
// it, whichever window lies on top, and waits on it.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/gui_events.h"
#include "tests/support/programs.h"

namespace test_support {

// Clicks (or double clicks) the left button at a point of the screen.
inline bool PersonClicks(QPoint global, int clicks = 1) {
    return run_program({"xdotool", "mousemove", std::to_string(global.x()),
                        std::to_string(global.y()), "click", "--repeat", std::to_string(clicks),
                        "--delay", "60", "1"})
               .status == 0;
}

// Presses and releases a key (an X key name such as "Escape") in the window
// that has the keyboard.
inline bool PersonPresses(const char* key) {
    return run_program({"xdotool", "key", key}).status == 0;
}

inline QRect ScreenRect() {
    return QGuiApplication::primaryScreen()->geometry();
}

// Where a widget lies on the screen.
inline QRect OnScreen(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The whole screen as the X server shows it: what lies on top is what a
// person sees (a widget's own grab() paints it even when it is covered).
inline QImage ScreenImage() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Runs the GUI thread's events until `done` holds for the screen as a person
// sees it (false at the deadline), looked at every 100 ms: a look copies the
// whole screen.
inline bool WaitOnScreen(const std::function<bool(const QImage& screen)>& done, int limit_ms) {
    QElapsedTimer since;
    return RunEventsUntil(
        [&] {
            if (since.isValid() && since.elapsed() < 100) return false;
            since.start();
            return done(ScreenImage());
        },
        limit_ms);
}

// The whole screen, saved as <name>.png when CORVANE_SHOT_DIR names a folder.
inline void SaveScreen(const std::string& name) {
    const char* dir = std::getenv("CORVANE_SHOT_DIR");
    if (!dir) return;
    // Every window painted as it is now, before the picture is taken.
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->repaint();
    QCoreApplication::processEvents();
    ScreenImage().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

}  // namespace test_support
