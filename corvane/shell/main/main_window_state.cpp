// Window-state rules and full screen of the main window.
#include <QEvent>

#include "corvane/shell/main/main_window.h"

namespace corvane::shell {

namespace {

// The video wall in full screen leaves this much of the screen's height to
// the panel's own strip.
constexpr int kFullScreenBottomMargin = 33;

}  // namespace

void MainWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !pages_.nav_bar) return;
    const Qt::WindowStates now = windowState();
    const Qt::WindowStates before = last_states_;
    last_states_ = now;
    const bool was_minimized = before.testFlag(Qt::WindowMinimized);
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
    const bool live_full_screen = pages_.live_panel->full_screen();
    if (state_rules_.OnRestore()) {
        if (live_full_screen) EnterFullScreen();
        pages_.device_list->setFocus();
        return true;
    }
    pages_.device_list->setFocus();
    if (LivePagesVisible()) {
        pages_.nav_bar->show();
        pages_.top_right_bar->show();
        pages_.tool_strip->show();
        pages_.device_list->show();
        ExitFullScreen();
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

void MainWindow::EnterFullScreen() {
    if (!pages_.live_panel->full_screen()) before_full_screen_ = geometry();
    if (!windowState().testFlag(Qt::WindowMaximized)) {
        last_states_ = Qt::WindowMaximized;
        setWindowState(Qt::WindowMaximized);
        state_rules_.OnMaximize();
    }
    pages_.tool_strip->hide();
    pages_.device_list->hide();
    pages_.nav_bar->hide();
    pages_.top_right_bar->hide();
    pages_.channel_picker->hide();
    pages_.live_panel->setGeometry(0, 0, screen_.width(),
                                   screen_.height() - kFullScreenBottomMargin);
    pages_.live_panel->show();
    pages_.live_panel->set_full_screen(true);
}

void MainWindow::LeaveFullScreenByKey() {
    // As the restore command leaves it: the window comes back from the
    // maximized full screen to its normal place.
    if (windowState().testFlag(Qt::WindowMaximized)) showNormal();
    if (!pages_.live_panel->full_screen()) return;
    ExitFullScreen();
    move((screen_.width() - width()) / 2, (screen_.height() - height()) / 2);
}

void MainWindow::ExitFullScreen() {
    if (!pages_.live_panel->full_screen()) return;
    pages_.live_panel->set_full_screen(false);
    if (before_full_screen_.isValid()) setGeometry(before_full_screen_);
    pages_.nav_bar->show();
    pages_.top_right_bar->show();
    pages_.tool_strip->show();
    pages_.device_list->show();
    PlaceLivePanel(LayoutMoment::kResize);
}

}  // namespace corvane::shell
