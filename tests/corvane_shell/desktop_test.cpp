// The main window on a desktop with a window manager, driven by a person's
// pointer and keyboard through the X server: it opens maximized with the
// wall taking the room, full screen covers the screen with the wall and
// Escape brings the window back as it was (maximized or at its place, its
// pages, a wall whose panes fit), the About button opens the About box, and
// the program's windows carry its icon, and the window manager's close of
// the window behind an open dialog ends the program.
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "corvane/controls/png_button.h"
#include "corvane/live/live_panel.h"
#include "corvane/live/tool_strip.h"
#include "corvane/shell/main/main_window.h"
#include "corvane/shell/modify_pwd_dialog.h"
#include "corvane/shell/small_dialogs.h"
#include "platform/ui/messages.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/corvane_shell/desktop.h"
#include "tests/corvane_shell/wall_fits.h"
#include "tests/support/x_desktop.h"
#include "tools/netlab/process.h"

namespace corvane::shell {
namespace {

using platform::ui::Message;

class Desktop : public shell_test::ClientLab {
protected:
    void SetUp() override {
        ClientLab::SetUp();
        // Local mode: no account, so no first-login hint over the window.
        app::g_cloudMode = 0;
        app::g_cloudLogin = 0;
        app::g_cloudOnline = 0;
        app::g_demoAccount = 0;
    }
    // The program's window as it opens: maximized, once the window manager
    // has given it the screen.
    void OpenMaximized(MainWindow& window) {
        window.show();
        ASSERT_TRUE(shell_test::WaitOnDesktop([&] {
            return window.windowState().testFlag(Qt::WindowMaximized) &&
                   window.frameGeometry() == QGuiApplication::primaryScreen()->availableGeometry();
        })) << shell_test::RectText(window.frameGeometry()).toStdString();
    }
    static std::string Shot(const char* name) {
        const QSize s = shell_test::ScreenRect().size();
        return std::string(name) + "_" + std::to_string(s.width()) + "x" +
               std::to_string(s.height());
    }
};

TEST_F(Desktop, TheMainWindowOpensMaximizedAndItsWallTakesTheRoom) {
    MainWindow window(nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenMaximized(window));
    const ShellPages& pages = window.pages();
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
        const QRect expected =
            LayoutPages(window.size(), app::g_screenRatio.load(), LayoutMoment::kResize).live_panel;
        return pages.live_panel->geometry() == expected && shell_test::WallFits(pages.live_panel);
    })) << shell_test::RectText(pages.live_panel->geometry()).toStdString()
        << " " << shell_test::WallFits(pages.live_panel).message();
    shell_test::SaveScreen(Shot("main_maximized"));
}

TEST_F(Desktop, FullScreenCoversTheScreenAndEscapeBringsTheWindowBackAsItWas) {
    for (const bool maximized : {true, false}) {
        SCOPED_TRACE(maximized);
        MainWindow window(nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenMaximized(window));
        const QSize table = FitWindowToScreen(shell_test::ScreenRect().size()).size;
        if (!maximized) {
            window.showNormal();
            ASSERT_TRUE(shell_test::WaitOnDesktop([&] {
                return !window.windowState().testFlag(Qt::WindowMaximized) &&
                       window.size() == table;
            })) << shell_test::RectText(window.geometry()).toStdString()
                << " state " << window.windowState();
        }
        const ShellPages& pages = window.pages();
        ASSERT_TRUE(shell_test::WaitOnDesktop([&] {
            return shell_test::WallFits(pages.live_panel);
        })) << shell_test::WallFits(pages.live_panel).message();
        const QRect before = window.geometry();
        const QRect wall_before = pages.live_panel->geometry();

        auto* strip = qobject_cast<live::ToolStrip*>(pages.tool_strip);
        ASSERT_NE(strip, nullptr);
        ASSERT_TRUE(shell_test::PersonClicks(shell_test::OnScreen(strip->button(0)).center()));
        EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
            return pages.live_panel->full_screen() &&
                   shell_test::OnScreen(pages.live_panel) == shell_test::ScreenRect() &&
                   shell_test::WallFits(pages.live_panel);
        })) << shell_test::RectText(shell_test::OnScreen(pages.live_panel)).toStdString()
            << " " << shell_test::WallFits(pages.live_panel).message();
        shell_test::SaveScreen(Shot(maximized ? "full_screen_from_maximized" : "full_screen"));

        // A click in the wall gives the keyboard to the video control, which
        // takes every key it gets.
        ASSERT_TRUE(shell_test::PersonClicks(shell_test::OnScreen(pages.live_panel).center()));
        EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
            return QApplication::focusWidget() &&
                   pages.live_panel->isAncestorOf(QApplication::focusWidget());
        }));
        ASSERT_TRUE(shell_test::PersonPresses("Escape"));
        EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
            return !pages.live_panel->full_screen() &&
                   window.windowState().testFlag(Qt::WindowMaximized) == maximized &&
                   window.geometry() == before && pages.device_list->isVisible() &&
                   pages.live_panel->geometry() == wall_before &&
                   shell_test::WallFits(pages.live_panel);
        })) << shell_test::RectText(window.geometry()).toStdString()
            << " against " << shell_test::RectText(before).toStdString() << "; "
            << shell_test::WallFits(pages.live_panel).message();
        shell_test::SaveScreen(Shot(maximized ? "back_maximized" : "back_from_full_screen"));

        // Other pages and layouts afterwards: the wall is whole.
        platform::ui::send(&window, Message::kShowRecordsPage);
        platform::ui::send(&window, Message::kShowLivePage);
        auto* live_panel = static_cast<live::LivePanel*>(pages.live_panel);
        for (const int command : {live::kCmdPanes16, live::kCmdPanes4}) {
            strip->RunCommand(command);
            EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
                return live_panel->commands()->Idle() && shell_test::WallFits(pages.live_panel);
            })) << command
                << ": " << shell_test::WallFits(pages.live_panel).message();
        }
        live::SetPaneLayout(0);
    }
}

TEST_F(Desktop, TheAboutButtonOpensTheAboutBox) {
    MainWindow window(nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenMaximized(window));
    QWidget* button = window.about_button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), AboutTitle());
    EXPECT_EQ(button->accessibleName(), AboutTitle());
    EXPECT_FALSE(AboutTitle().contains('&'));
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] { return button->isVisible(); }));

    // The person reads the box, then presses its OK.
    QString title;
    QTimer person;
    person.setInterval(20);
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (!about || !about->isVisible()) return;
        person.stop();
        title = about->windowTitle();
        shell_test::SaveScreen(Shot("about_box"));
        about->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    person.start();
    ASSERT_TRUE(shell_test::PersonClicks(shell_test::OnScreen(button).center()));
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] { return !title.isEmpty(); }));
    EXPECT_EQ(title, AboutTitle());
}

// A person ends the program with the window manager's close of its window
// (its title bar's button, or a desktop's "close every window") while "Set
// device password" is open over it, as it is run (modal to the whole
// program): Qt drops a close behind a dialog, yet the dialog ends as its own
// close would end it (cancelled: nothing reaches the device) and the window
// closes at once.
TEST_F(Desktop, TheWindowManagersCloseBehindTheDevicePasswordDialogEndsTheWindow) {
    MainWindow window(nullptr);
    window.setWindowModality(Qt::ApplicationModal);
    ASSERT_NO_FATAL_FAILURE(OpenMaximized(window));
    devices::DeviceListPanel* list = ListOf(window);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(shell_test::WaitOnDesktop([&] { return list->loaded(); }));
    // A device of the list that still has its factory password.
    auto& table = account::g_remoteInfos;
    table.set_count(1);
    account::RemoteInfo& device = *table.at(0);
    device = account::RemoteInfo();
    device.SN = "SNFACTORY01";
    device.RemoteName = "Porch";
    device.Kind = account::kKindOnLan;
    device.State = account::kStateFactoryPassword;
    device.ChannelCount = 1;
    list->model()->SetOrder({0});
    list->SelectRow(0);
    QSignalSpy finished(&window, &MainWindow::closeFinished);
    QSignalSpy password_done(list, &devices::DeviceListPanel::FactoryPasswordDone);

    // The dialog runs its own loop: the person acts from inside it, and
    // ends it at the test's limit so that a failure ends too.
    QPointer<CModifyPwdDlg> dialog;
    bool asked_to_close = false;
    bool ended_by_the_test = false;
    QElapsedTimer since;
    since.start();
    QTimer person;
    person.setInterval(20);
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (!dialog) dialog = qobject_cast<CModifyPwdDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        if (!asked_to_close && dialog->windowHandle() && dialog->windowHandle()->isExposed()) {
            shell_test::SaveScreen(Shot("device_password_open"));
            asked_to_close = true;
            EXPECT_TRUE(test_support::WindowManagerCloses(static_cast<uint32_t>(window.winId())));
        }
        if (since.elapsed() > shell_test::kDesktopWaitMs) {
            ended_by_the_test = true;
            dialog->reject();
        }
    });
    person.start();
    bool dialog_returned = false;
    QTimer::singleShot(0, list, [&] {
        list->AskFactoryPassword();
        dialog_returned = true;
    });
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] { return dialog_returned; }));
    person.stop();
    EXPECT_TRUE(asked_to_close) << "the dialog never showed";
    EXPECT_FALSE(ended_by_the_test) << "the window manager's close left the dialog open";
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] { return finished.count() == 1; }))
        << "the window's close never began";
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(password_done.count(), 0) << "a cancelled dialog sends nothing";
    table.set_count(-1);
}

// The program itself, started as a person starts it: its first window (the
// login) carries the program's icon for the window manager.
TEST_F(Desktop, TheProgramsWindowsCarryItsIcon) {
    // A whole sanitized program starting on a busy machine: generous, since
    // only a stall takes this long.
    constexpr int kProgramStartMs = 120000;
    std::string error;
    auto program = netlab::Process::spawn(
        {"env", "CORVANE_DATA_DIR=" + (Folder() / "data").string(),
         "CORVANE_CONFIG_DIR=" + (Folder() / "config").string(), "CORVANE_LAN_BROADCAST=127.0.0.1",
         "CORVANE_RESOURCE_DIR=" + (shell_test::SourceDir() / "resources").string(),
         shell_test::BinPath("corvane")},
        {}, &error);
    ASSERT_TRUE(program) << error;
    std::string window_id;
    ASSERT_TRUE(shell_test::WaitOnDesktop(
        [&] {
            const auto found = test_support::run_program(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program->pid())});
            window_id = found.output.substr(0, found.output.find('\n'));
            return !window_id.empty();
        },
        kProgramStartMs))
        << "no window of the program";
    // The window manager puts a picture of its own (48 pixels) on a window
    // without one; the program's is 64 pixels square.
    const auto icon = test_support::run_program({"xprop", "-id", window_id, "_NET_WM_ICON"});
    EXPECT_NE(icon.output.find("Icon (64 x 64)"), std::string::npos) << icon.output.substr(0, 200);
    program->stop();
}

}  // namespace
}  // namespace corvane::shell
