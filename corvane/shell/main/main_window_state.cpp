// The window-state rules of the main window: maximize, minimize, restore.
#include <QEvent>
#include <QScreen>

#include "corvane/shell/main/main_window.h"

namespace corvane::shell {

void MainWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !pages_.nav_bar) return;
    const Qt::WindowStates now = windowState();
    const Qt::WindowStates before = last_states_;
    last_states_ = now;
    const bool was_minimized = before.testFlag(Qt::WindowMinimized);
    if (full_screen_phase_ != FullScreenPhase::kOff) {
        FullScreenStateChanged(was_minimized);
        return;
    }
    if (now.testFlag(Qt::WindowMinimized)) {
        if (!was_minimized) OnMinimized();
        return;
    }
    if (was_minimized ||
        (before.testFlag(Qt::WindowMaximized) && !now.testFlag(Qt::WindowMaximized))) {
        if (OnRestored() && !now.testFlag(Qt::WindowMaximized)) {
            // Back to the maximized window it was minimized from.
            last_states_ = Qt::WindowMaximized;
            setWindowState(Qt::WindowMaximized);
        }
        return;
    }
    if (now.testFlag(Qt::WindowMaximized) && !before.testFlag(Qt::WindowMaximized)) OnMaximized();
}

void MainWindow::OnMaximized() {
    pages_.device_list->setFocus();
    if (LivePagesVisible()) {
        PlaceLivePanel(LayoutMoment::kResize);
        pages_.live_panel->show();
    } else {
        HideLivePanel();
    }
    state_rules_.OnMaximize();
}

void MainWindow::OnMinimized() {
    pages_.device_list->setFocus();
    state_rules_.OnMinimize();
}

bool MainWindow::OnRestored() {
    if (state_rules_.OnRestore()) {
        pages_.device_list->setFocus();
        return true;
    }
    pages_.device_list->setFocus();
    // A window that opened maximized has no size of its own to the window
    // manager, which may then keep it over the whole screen: it takes the
    // screen table's size.
    if (const QScreen* on = screen(); on && frameGeometry().contains(on->availableGeometry()))
        resize(FitWindowToScreen(screen_).size);
    if (LivePagesVisible()) {
        pages_.nav_bar->show();
        pages_.top_right_bar->show();
        pages_.tool_strip->show();
        pages_.device_list->show();
        PlaceLivePanel(LayoutMoment::kResize);
        pages_.live_panel->show();
        move((screen_.width() - width()) / 2, (screen_.height() - height()) / 2);
    } else {
        pages_.tool_strip->hide();
        pages_.device_list->hide();
        pages_.nav_bar->show();
        pages_.top_right_bar->show();
        HideLivePanel();
        update();
    }
    return false;
}

}  // namespace corvane::shell
