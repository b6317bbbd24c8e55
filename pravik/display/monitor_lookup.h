// Which screen shows a window: the library picks a target's surface mode
// (the screen's colour depth) from the screen that holds its window.
#pragma once

#include <QRect>
#include <QString>

class QScreen;
class QWidget;

namespace pravik {

enum class MonitorMatch {
    kSingleScreen,  // the system has one screen (the whole screen, "DISPLAY")
    kNone,          // several screens, and none or several hold the window
    kScreen,        // several screens, and exactly `screen` holds the window
};

struct MonitorInfo {
    MonitorMatch match = MonitorMatch::kNone;
    QScreen* screen = nullptr;  // the screen that holds the window (or the only one)
    QString name;               // "DISPLAY" with one screen, else the screen's name
    QRect rect;                 // the screen's geometry; empty with kNone
};

// `window_rect` in screen coordinates. GUI thread.
MonitorInfo find_window_monitor_info(const QRect& window_rect);
MonitorInfo find_window_monitor_info(const QWidget* window);

}  // namespace pravik
