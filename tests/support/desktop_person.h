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
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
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

// Double clicks the left button at a point of the screen, as the program
// gets it. The X server stamps each click as it takes it in, so on a busy
// machine the two may reach the program further apart than a double click:
// two clicks. A person then double clicks again, and so does this (three
// tries at most). False when xdotool fails or no try came as a double click.
inline bool PersonDoubleClicks(QPoint global) {
    // Counts what the windows get: a widget's event may reach the filter
    // again for each parent it goes on to.
    class Seen final : public QObject {
    public:
        Seen() { QCoreApplication::instance()->installEventFilter(this); }
        int double_clicks = 0;
        int releases = 0;

    protected:
        bool eventFilter(QObject* target, QEvent* event) override {
            if (qobject_cast<QWindow*>(target) != nullptr) {
                if (event->type() == QEvent::MouseButtonDblClick) ++double_clicks;
                if (event->type() == QEvent::MouseButtonRelease) ++releases;
            }
            return false;
        }
    };
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        Seen seen;
        if (!PersonClicks(global, 2)) return false;
        RunEventsUntil([&] { return seen.double_clicks > 0 || seen.releases >= 2; }, 30000);
        if (seen.double_clicks > 0) return true;
        // Apart from the next try by more than a double click's time.
        QElapsedTimer apart;
        apart.start();
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        RunEventsUntil([&] { return apart.elapsed() > interval + 100; }, interval + 5000);
    }
    return false;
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
