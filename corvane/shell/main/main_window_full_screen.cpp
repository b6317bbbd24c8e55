// Full screen of the video wall.
//
// The window system takes a window in and out of full screen in steps of its
// own: on the way it may report states and sizes the window only passes
// through (X11 drops the maximized state, then adds full screen), and it
// reports them after the request. So full screen has phases: entering until
// the window fills the screen in the full-screen state, on, and leaving
// until it is back in the state it was entered from and no longer fills the
// screen. Only while it is on does a state or size of the window system's
// mean the person did something (minimized it, or had the window manager
// restore it); the steps on the way are followed, never taken for commands.
#include <QKeyEvent>
#include <QScreen>

#include "corvane/shell/main/main_window.h"
#include "corvane/shell/main/main_window_links.h"

namespace corvane::shell {

namespace {

constexpr Qt::WindowStates kPlaceStates =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

}  // namespace

void MainWindow::EnterFullScreen() {
    if (pages_.live_panel->full_screen()) return;
    // What leaving brings back: the window's place and whether it was
    // maximized (the pages are the live ones: only they offer full screen).
    if (full_screen_phase_ == FullScreenPhase::kOff) {
        before_full_screen_.maximized = windowState().testFlag(Qt::WindowMaximized);
        before_full_screen_.normal_geometry =
            before_full_screen_.maximized ? normalGeometry() : geometry();
    }
    full_screen_phase_ = FullScreenPhase::kEntering;
    pages_.tool_strip->hide();
    pages_.device_list->hide();
    pages_.nav_bar->hide();
    pages_.top_right_bar->hide();
    pages_.channel_picker->hide();
    about_button_->hide();
    pages_.live_panel->set_full_screen(true);
    pages_.live_panel->show();
    pages_.live_panel->raise();
    last_states_ = Qt::WindowFullScreen;
    setWindowState(last_states_);
    FollowFullScreen();
}

void MainWindow::ExitFullScreen() {
    if (!pages_.live_panel->full_screen()) return;
    full_screen_phase_ = FullScreenPhase::kLeaving;
    pages_.live_panel->set_full_screen(false);
    last_states_ = before_full_screen_.maximized ? Qt::WindowMaximized : Qt::WindowNoState;
    setWindowState(last_states_);
    if (!before_full_screen_.maximized && before_full_screen_.normal_geometry.isValid())
        setGeometry(before_full_screen_.normal_geometry);
    pages_.nav_bar->show();
    pages_.top_right_bar->show();
    pages_.tool_strip->show();
    pages_.device_list->show();
    about_button_->show();
    pages_.channel_picker->setVisible(SelectedDeviceHasChannels());
    pages_.device_list->setFocus();
    FollowFullScreen();
}

void MainWindow::FullScreenStateChanged(bool was_minimized) {
    const Qt::WindowStates now = windowState();
    if (full_screen_phase_ != FullScreenPhase::kLeaving && was_minimized &&
        !now.testFlag(Qt::WindowMinimized) && !now.testFlag(Qt::WindowFullScreen)) {
        // Minimized from full screen, the window comes back to it.
        last_states_ = Qt::WindowFullScreen;
        setWindowState(last_states_);
    }
    FollowFullScreen();
}

void MainWindow::FollowFullScreen() {
    const Qt::WindowStates now = windowState() & kPlaceStates;
    const QScreen* on = screen();
    const bool fills = on && size() == on->geometry().size();
    switch (full_screen_phase_) {
        case FullScreenPhase::kOff:
            return;
        case FullScreenPhase::kEntering:
            if (now == Qt::WindowFullScreen && fills) full_screen_phase_ = FullScreenPhase::kOn;
            pages_.live_panel->setGeometry(rect());
            return;
        case FullScreenPhase::kOn:
            if (now == Qt::WindowNoState || now == Qt::WindowMaximized) {
                // The window manager restored the window: as Escape does.
                if (!fills) ExitFullScreen();
                return;
            }
            pages_.live_panel->setGeometry(rect());
            return;
        case FullScreenPhase::kLeaving: {
            // Back once the window system says so, in state and in place.
            // The maximized state is ours at once, and on a screen without a
            // panel the full-screen place is the work area too: only a window
            // that no longer fills the screen is back. Until then the window
            // manager may still pass through the normal state (when it took
            // the window to full screen from there), which is no restore.
            const bool back = before_full_screen_.maximized
                                  ? now == Qt::WindowMaximized && on &&
                                        frameGeometry() == on->availableGeometry() && !fills
                                  : now == Qt::WindowNoState &&
                                        size() == before_full_screen_.normal_geometry.size();
            if (back) full_screen_phase_ = FullScreenPhase::kOff;
            PlacePages(LayoutMoment::kResize);
            return;
        }
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The video control takes every key pressed inside it, and in full
    // screen the wall is all there is: Escape is looked for before any
    // widget of this window sees it.
    if (event->type() != QEvent::KeyPress || !pages_.live_panel ||
        !pages_.live_panel->full_screen())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    ExitFullScreen();
    return true;
}

}  // namespace corvane::shell
