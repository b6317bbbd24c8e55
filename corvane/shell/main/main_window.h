// The client's main window: it owns every page, places them for a narrow or
// a wide screen, sizes itself to the screen, switches the visible pages on the
// page messages, keeps the window-state rules, and on close stops every
// recording and session before it ends.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>

#include "corvane/shell/main/window_layout.h"
#include "corvane/shell/main/window_state.h"
#include "corvane/shell/pages/shell_pages.h"

namespace platform::ui {
class BlockedCloseWatch;
class MessageEvent;
}  // namespace platform::ui

namespace corvane::shell {

class SkinLibrary;

// The longest the close waits for the live panel to stop its sessions.
inline constexpr int kCloseStopLimitMs = 5000;
// The most windows over the main window that its close ends first.
inline constexpr int kModalWindowsClosedAtMost = 16;
// Between two pages made after the window has painted itself, the GUI
// thread serves its other events for this long.
inline constexpr int kLaterPageGapMs = 10;

class MainWindow final : public QDialog {
    Q_OBJECT
public:
    using PageMaker = ShellPages (*)(QWidget* main_window);

    // `screen` is the screen size the window fits itself to; when empty it
    // is the primary screen's, and the window opens maximized (its size from
    // the screen table is the one it is restored to). `skin` may be null;
    // `make_pages` makes the pages (tests put pages of their own in).
    explicit MainWindow(const SkinLibrary* skin, QSize screen = {},
                        PageMaker make_pages = MakeShellPages, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Every page, the ones not made yet made now.
    const ShellPages& pages();
    const WindowStateRules& state_rules() const { return state_rules_; }

    // Full screen of the video wall: the window fills the screen, the live
    // panel fills the window and the other pages hide. Leaving (Escape, or
    // the window leaving the full-screen state) brings the window back as it
    // was: its place, maximized or not, the live pages and the channel
    // picker of the selected device.
    void EnterFullScreen();
    void ExitFullScreen();

    // The button that opens the About box.
    QWidget* about_button() const { return about_button_; }

    // Shows the window modal to the whole program, as QDialog::exec does,
    // and serves events until its close has finished (sessions stopped or
    // the limit passed). QDialog::exec would end as soon as the close hides
    // the window, before a recording is closed.
    int exec() override;

    // The program's quit asked from outside the window (a signal): every
    // window over this one ends as its close would end it, then this one
    // closes as on the window manager's close. Once under way, nothing new.
    void Quit();

    // How long the close may wait for the sessions (tests shorten it).
    void set_close_limit_ms(int limit_ms) { close_limit_ms_ = limit_ms; }
    // True when the close ended on the live panel's report that its
    // sessions had stopped, false when it ended at its limit (or not yet).
    bool close_answered() const { return close_answered_; }

signals:
    // The window has finished closing (sessions stopped or the limit passed).
    void closeFinished();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    using Handler = void (MainWindow::*)();

    void CreatePages();
    void PlacePages(LayoutMoment moment);
    // Makes a page that is not shown at start, if it is not made yet.
    void MakeLaterPage(LaterPage::Kind kind);
    void MakeNextLaterPage();
    QWidget* LaterPageOf(LaterPage::Kind kind) const;
    void ShowFirstLoginHint();
    void OnListSettled();
    void BeginClose();
    void FinishClose();
    // The window manager's close while a modal window blocks this one.
    void CloseBehindModalWindows();
    // Full screen's phases (main_window_full_screen.cpp).
    enum class FullScreenPhase { kOff = 0, kEntering, kOn, kLeaving };
    // A state change of the window while full screen is not off.
    void FullScreenStateChanged(bool was_minimized);
    // Follows the window's state and size through the phases: the wall
    // fills the window, the pages follow it on the way back, and a window
    // the window manager restored leaves full screen.
    void FollowFullScreen();
    void MakeAboutButton();
    void PlaceAboutButton();
    bool LivePagesVisible() const;
    void PlaceLivePanel(LayoutMoment moment);
    void HideLivePanel();
    void ShowSettingsButton(bool shown, bool enabled);
    void HideOtherPages(std::initializer_list<QWidget*> except);

    // One slot per page message.
    void OnShowLivePage();
    void OnShowRecordsPage();
    void OnShowPhotosPage();
    void OnShowSettingsPage();
    void OnShowCloudPage();
    void OnShowCloudFiles();
    void OnHideSettingsButton();
    void OnFirstRun();
    void OnShowChannelPicker();
    void OnHideChannelPicker();
    static Handler HandlerFor(int32_t message);

    void OnMaximized();
    void OnMinimized();
    bool OnRestored();

    QSize screen_;
    PageMaker make_pages_;
    float screen_ratio_ = 0.0f;
    ShellPages pages_;
    WindowStateRules state_rules_;
    Qt::WindowStates last_states_ = Qt::WindowNoState;
    bool first_cloud_page_ = true;
    // Until the first list has come: whether a load got none before it.
    QMetaObject::Connection first_list_watch_;
    bool list_failed_before_ = false;
    bool closing_ = false;
    bool close_done_ = false;
    bool close_answered_ = false;
    int close_limit_ms_ = kCloseStopLimitMs;
    QTimer close_limit_;
    std::unique_ptr<platform::ui::BlockedCloseWatch> blocked_close_;
    struct WindowPlace {
        QRect normal_geometry;
        bool maximized = false;
    };
    WindowPlace before_full_screen_;
    FullScreenPhase full_screen_phase_ = FullScreenPhase::kOff;
    QWidget* about_button_ = nullptr;
    bool net_lib_ready_ = false;
    LayoutMoment placed_for_ = LayoutMoment::kCreate;
    QSize placed_size_;
    QTimer later_pages_;
};

}  // namespace corvane::shell
