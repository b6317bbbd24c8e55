// Keeps a window without the window manager's frame aware of its place.
//
// Such a window may be told, as the window manager takes it over, that it
// lies at the screen's corner, and nothing tells it better: a screen reader
// is told a wrong place, a drag on it makes it jump and pointer places map
// wrong. Asking for its place again once the window manager has given it
// the keyboard gets the true one back.
#pragma once

#include <QPoint>

class QEvent;
class QWidget;

namespace platform::ui {

class FramelessPlace {
public:
    // The window shows at its place (call once it is placed).
    void Shown(const QWidget& window);
    // Every event of the window (call from its event()).
    void Event(QWidget& window, const QEvent& event);

private:
    QPoint place_;
    bool confirmed_ = true;
};

}  // namespace platform::ui
