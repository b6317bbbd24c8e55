// The window manager's close of a window that a modal window blocks.
//
// Qt drops such a close: only a close the program asks for itself reaches a
// window behind a modal one. So the close of the main window (its title
// bar's button, Alt+F4 on it, a desktop's "close every window") does
// nothing while a dialog is open, and the program goes on that a person
// asked to end. A watch sees the close the window manager asks of its
// window (WM_DELETE_WINDOW, on X11) while a modal window blocks it, and
// hands it to its owner on the GUI thread's next turn. Elsewhere than on
// X11 it sees nothing.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace platform::ui {

class BlockedCloseWatch final : public QAbstractNativeEventFilter {
public:
    // Watches the top-level `window`; `closed` runs on the GUI thread while
    // the window lives. GUI thread only.
    BlockedCloseWatch(QWidget* window, std::function<void()> closed);
    ~BlockedCloseWatch() override;
    BlockedCloseWatch(const BlockedCloseWatch&) = delete;
    BlockedCloseWatch& operator=(const BlockedCloseWatch&) = delete;

    // False where there is no X11 connection to watch.
    bool watching() const { return delete_window_ != 0; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    QPointer<QWidget> window_;
    std::function<void()> closed_;
    // The X atoms of the request; 0 where there is no X11.
    uint32_t protocols_ = 0;
    uint32_t delete_window_ = 0;
};

}  // namespace platform::ui
