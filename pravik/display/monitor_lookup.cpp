/*
 * Finds the screen that holds a window by testing two opposite corners of its rectangle in global
 * coordinates. The widget overload only builds that rectangle.
 */
#include "pravik/display/monitor_lookup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace pravik {

MonitorInfo find_window_monitor_info(const QRect& window_rect) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    MonitorInfo info;
    if (screens.size() <= 1) {
        // With one screen the rectangle is never looked at, so a window partly outside still
        // matches; with no screens the match is the same but `screen` is null.
        info.match = MonitorMatch::kSingleScreen;
        info.screen = screens.isEmpty() ? nullptr : screens.front();
        info.name = QStringLiteral("DISPLAY");
        if (info.screen != nullptr) info.rect = info.screen->geometry();
        return info;
    }
    // The rectangle lies on one screen when both its corners do.
    QScreen* top_left = QGuiApplication::screenAt(window_rect.topLeft());
    // QRect's bottomRight() is the last pixel inside: 1920x1080 at (0, 0) gives (1919, 1079),
    // still on that screen.
    QScreen* bottom_right = QGuiApplication::screenAt(window_rect.bottomRight());
    if (top_left == nullptr || top_left != bottom_right) return info;
    info.match = MonitorMatch::kScreen;
    info.screen = top_left;
    info.name = top_left->name();
    info.rect = top_left->geometry();
    return info;
}

MonitorInfo find_window_monitor_info(const QWidget* window) {
    const QRect rect(window->mapToGlobal(QPoint(0, 0)), window->size());
    return find_window_monitor_info(rect);
}

}  // namespace pravik
