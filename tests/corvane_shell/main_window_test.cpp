// The main window offscreen: its size and pages for given screens, the page
// messages, the window-state rules, the first-start step, the close and the
// quit signals.
#include <signal.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/channels/channel_picker.h"
#include "corvane/controls/png_button.h"
#include "corvane/live/live_panel.h"
#include "corvane/live/live_state.h"
#include "corvane/live/tool_strip.h"
#include "corvane/shell/main/main_window.h"
#include "corvane/shell/shell_text.h"
#include "corvane/shell/small_dialogs.h"
#include "corvane/shell/startup/quit_signals.h"
#include "platform/base/ini.h"
#include "platform/ui/messages.h"
#include "tests/corvane_shell/shell_fixture.h"
#include "tests/corvane_shell/wall_fits.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"

namespace corvane::shell {
namespace {

using platform::ui::Message;

// Each test hands the window a screen size, so the expected sizes do not hang on the machine that
// runs it. Pages are reached through window.pages() and switched with the messages the program
// itself uses, and notices are counted by the fixture instead of waiting for a person. The device
// table, the selected device and the pane layout are shared by the whole process, so a test that
// changes them puts them back at its end.
class MainWindowTest : public shell_test::ShellTest {};

TEST_F(MainWindowTest, WideScreenGivesTheWideLayout) {
    MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(1600, 900));
    EXPECT_FLOAT_EQ(corvane::app::g_screenRatio, 1920.0f / 1080.0f);
    const ShellPages& pages = window.pages();
    // The panel spans x 200 to 1400 of the 1600 wide window, which leaves 200 on either side. The
    // tool strip starts at y 652, exactly where the panel ends, so a change to one height has to
    // move the other.
    EXPECT_EQ(pages.live_panel->geometry(), QRect(200, 0, 1200, 652));
    EXPECT_EQ(pages.tool_strip->geometry(), QRect(200, 652, 1200, 30));
    for (QWidget* shown :
         {static_cast<QWidget*>(pages.nav_bar), static_cast<QWidget*>(pages.live_panel),
          static_cast<QWidget*>(pages.top_right_bar), static_cast<QWidget*>(pages.tool_strip),
          static_cast<QWidget*>(pages.device_list)}) {
        EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
    }
    for (QWidget* hidden :
         {static_cast<QWidget*>(pages.recordings), static_cast<QWidget*>(pages.snapshots),
          static_cast<QWidget*>(pages.settings), static_cast<QWidget*>(pages.cloud_devices),
          static_cast<QWidget*>(pages.channel_picker)}) {
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    }
    // This page is not made with the window, unlike the hidden ones above, so code that uses it
    // has to allow for null.
    EXPECT_EQ(pages.cloud_files, nullptr);
    EXPECT_EQ(corvane::app::g_upDialog, pages.live_panel);
    // Every page can be found by what it is.
    for (const char* name : {"navigationBar", "livePanel", "topRightBar", "toolStrip",
                             "deviceListPanel", "recordingsBrowser", "snapshotsBrowser",
                             "systemSettingsPage", "cloudDevicePage", "channelPicker"}) {
        EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;
    }
    EXPECT_EQ(notices_.count(), 0u);
}

TEST_F(MainWindowTest, OtherScreensGiveTheirSizesAndLayouts) {
    {
        // 1280 / 1024 is 1.25 and 1920 / 1440 is 1.33; both put the live panel at (82, 45). The
        // height does not grow with the screen: the taller screen gives 720, this one 820.
        MainWindow window(nullptr, QSize(1280, 1024));
        EXPECT_EQ(window.size(), QSize(1170, 820));
        EXPECT_EQ(window.pages().live_panel->geometry(), QRect(82, 45, 1032, 527));
    }
    {
        MainWindow window(nullptr, QSize(1920, 1440));
        EXPECT_EQ(window.size(), QSize(1170, 720));
        // 1.33: narrow.
        EXPECT_EQ(window.pages().live_panel->geometry().topLeft(), QPoint(82, 45));
    }
    EXPECT_EQ(notices_.count(), 0u);
}

TEST_F(MainWindowTest, NarrowScreenWarnsThenGivesTheSmallWindow) {
    MainWindow window(nullptr, QSize(800, 600));
    // The notice has already come when the constructor returns; the window is never shown here.
    ASSERT_EQ(notices_.count(), 1u);
    EXPECT_EQ(notices_.last().text, ShellText("Main.SmallTishi").toStdString());
    EXPECT_EQ(notices_.last().caption, ShellText("Main.SmallTishTitle").toStdString());
    EXPECT_EQ(notices_.last().icon, platform::ui::NoticeIcon::kInformation);
    EXPECT_EQ(window.size(), QSize(700, 550));
}

TEST_F(MainWindowTest, PageMessagesSwitchThePages) {
    MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    const ShellPages& pages = window.pages();
    // A sent message is handled before the call returns, so the pages can be checked at once, with
    // no turn of the event loop.
    platform::ui::send(&window, Message::kShowRecordsPage);
    EXPECT_TRUE(pages.recordings->isVisible());
    EXPECT_FALSE(pages.live_panel->isVisible());
    // Leaving the live page empties the panel's rectangle as well as hiding it, so coming back has
    // to lay it out anew.
    EXPECT_EQ(pages.live_panel->geometry(), QRect(0, 0, 0, 0));
    EXPECT_FALSE(pages.device_list->isVisible());
    EXPECT_FALSE(pages.tool_strip->isVisible());

    platform::ui::send(&window, Message::kShowSettingsPage);
    EXPECT_TRUE(pages.settings->isVisible());
    EXPECT_FALSE(pages.recordings->isVisible());

    // An account without cloud devices sees the open-cloud hint, modal.
    QString hint;
    // The hint runs modally inside the send below, which does not return until the hint ends. The
    // timer is therefore queued first: it fires in the hint's own loop, notes the class and closes
    // it. Without it the test would hang.
    QTimer::singleShot(0, [&hint] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            hint = modal->metaObject()->className();
            modal->done(QDialog::Rejected);
        }
    });
    platform::ui::send(&window, Message::kShowCloudPage);
    EXPECT_EQ(hint, "corvane::shell::COpenCloudeTiShiDia");
    EXPECT_TRUE(pages.cloud_devices->isVisible());
    EXPECT_FALSE(pages.settings->isVisible());

    // Posted from a worker, as pages on other threads do.
    std::thread worker([&] { platform::ui::post(&window, Message::kShowPhotosPage); });
    // Joining first makes sure the message is in the queue before the events are processed; the
    // page itself is switched on this thread.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pages.snapshots->isVisible());
    EXPECT_FALSE(pages.cloud_devices->isVisible());

    platform::ui::send(&window, Message::kShowLivePage);
    EXPECT_TRUE(pages.live_panel->isVisible());
    EXPECT_TRUE(pages.device_list->isVisible());
    EXPECT_FALSE(pages.snapshots->isVisible());
    // The live layout after the window was made is the size-change one.
    EXPECT_EQ(pages.live_panel->geometry(), QRect(200, 0, 1200, 645));

    platform::ui::send(&window, Message::kShowChannelPicker);
    EXPECT_TRUE(pages.channel_picker->isVisible());
    platform::ui::send(&window, Message::kHideChannelPicker);
    EXPECT_FALSE(pages.channel_picker->isVisible());
}

TEST_F(MainWindowTest, LivePageShowsTheChannelPickerForDevicesWithChannels) {
    account::DeviceTable& devices = account::g_remoteInfos;
    devices.set_count(2);
    devices.at(0)->RemoteType = 0;
    devices.at(0)->ChannelCount = 1;
    devices.at(1)->RemoteType = 0;
    devices.at(1)->ChannelCount = 4;
    MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    QWidget* picker = window.pages().channel_picker;
    // Device 0 has one channel and device 1 has four. Type 0 with one channel shows no picker,
    // four channels do, and type 1 does even with one channel. A selection of -1, or of 5 in a
    // table of two, must show none and must not read past the table.
    const struct {
        int32_t selected;
        int32_t remote_type;
        bool shown;
    } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {-1, 0, false}, {5, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        devices.at(0)->RemoteType = c.remote_type;
        corvane::app::g_selectedDevice = c.selected;
        // The live page is already the current one here, so the message has to judge the picker
        // anew each time and not return early.
        platform::ui::send(&window, Message::kShowLivePage);
        EXPECT_EQ(picker->isVisible(), c.shown);
    }
    // Both are shared by the process; a later test would otherwise start with a selected device
    // and these two entries.
    corvane::app::g_selectedDevice = -1;
    devices.set_count(-1);
}

TEST_F(MainWindowTest, TheFirstLoginHintWaitsForTheListAndShowsOnlyWhenItIsEmpty) {
    // The list loads after the window is made: the hint must not judge the
    // account by a list that has not been read yet.
    const struct {
        const char* list;
        bool hint;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket><Remote RemoteID=\"11\" "
         "RemoteName=\"one\" SN=\"SN1\" ViewUser=\"admin\" ViewUserPwd=\"p1\" "
         "DevNum=\"1\"/></SPPacket>",
         false},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket></SPPacket>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        // The list file has to be in place before the window is made, since the window's device
        // list loads from it.
        test_support::write_text(DataFile("rduan.xsf"), c.list);
        corvane::app::g_cloudLogin = 1;
        corvane::app::g_cloudOnline = 1;
        corvane::app::g_demoAccount = 0;
        MainWindow window(nullptr, QSize(1920, 1080));
        window.show();
        // The spy sees nothing emitted before it is made, so the list must settle in the event
        // loop that wait() runs, not in the constructor or in show().
        QSignalSpy settled(window.pages().device_list, &DeviceListPage::ListSettled);
        ASSERT_TRUE(settled.wait(10000));
        // Whatever the settled list has queued, the hint included, gets its turn before the
        // dialogs are looked for. Otherwise a hint that is merely late would count as absent.
        QCoreApplication::processEvents();
        bool hint_shown = false;
        // A hint dialog that exists but is hidden does not count; one visible dialog is enough.
        for (auto* hint : window.findChildren<CFirstLoginDialog*>())
            hint_shown = hint_shown || hint->isVisible();
        EXPECT_EQ(hint_shown, c.hint);
        corvane::app::g_cloudLogin = 0;
    }
}

TEST_F(MainWindowTest, MinimizedFromMaximizedRestoresMaximized) {
    MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    window.showMaximized();
    EXPECT_TRUE(window.state_rules().is_maximized());
    window.showMinimized();
    // restored() turns false with the minimize and true again once the window is back, which lets
    // the rules tell a restore from a plain change to normal.
    EXPECT_FALSE(window.state_rules().restored());
    window.showNormal();  // the restore command
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_TRUE(window.state_rules().restored());

    // From a normal window, a restore after a minimize stays normal.
    window.showNormal();
    // The same call that brought the maximized state back above now drops it, because the window
    // was not minimized in between.
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowMaximized));
    window.showMinimized();
    window.showNormal();
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_TRUE(window.pages().live_panel->isVisible());
}

// How a person leaves full screen.
enum class Leave { kEscape, kRestore };

TEST_F(MainWindowTest, FullScreenFillsTheScreenAndLeavingBringsTheWindowBackAsItWas) {
    // Both ways out are tried from both starting states, since leaving must bring back a maximized
    // window as maximized and a normal one as normal.
    const struct {
        bool maximized;
        Leave leave;
    } cases[] = {{false, Leave::kEscape},
                 {true, Leave::kEscape},
                 {false, Leave::kRestore},
                 {true, Leave::kRestore}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "maximized " << c.maximized << " leave " << static_cast<int>(c.leave));
        MainWindow window(nullptr, QSize(1920, 1080));
        // Made before show(), so that a list which settles during the waits below is still
        // counted. The later check looks at the count first, because wait() alone would miss a
        // signal that has already come.
        QSignalSpy settled(window.pages().device_list, &DeviceListPage::ListSettled);
        window.show();
        if (c.maximized) window.showMaximized();
        // The maximized size can arrive some turns after the request. Waiting for it keeps the
        // smaller size from being taken as the one to return to; a normal window passes at once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !c.maximized ||
                       window.frameGeometry() == window.screen()->availableGeometry();
            },
            test_support::kQtWaitLimitMs));
        const ShellPages& pages = window.pages();
        ASSERT_NE(qobject_cast<live::LivePanel*>(pages.live_panel), nullptr);
        // The selected device has four channels: its picker comes back too.
        ASSERT_TRUE(settled.count() > 0 || settled.wait(10000));
        account::DeviceTable& devices = account::g_remoteInfos;
        devices.set_count(1);
        devices.at(0)->ChannelCount = 4;
        corvane::app::g_selectedDevice = 0;
        platform::ui::send(&window, Message::kShowLivePage);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell_test::WallFits(pages.live_panel); },
                                    test_support::kQtWaitLimitMs))
            << shell_test::WallFits(pages.live_panel).message();
        // Both rectangles are taken once the wall fits, as they are what leaving full screen is
        // measured against.
        const QRect before = window.geometry();
        const QRect wall_before = pages.live_panel->geometry();

        auto* strip = qobject_cast<live::ToolStrip*>(pages.tool_strip);
        ASSERT_NE(strip, nullptr);
        QTest::mouseClick(strip->button(0), Qt::LeftButton);
        // The panel, the strip's shared flag and the window state must agree as soon as the click
        // returns; the sizes may follow later and are waited for.
        EXPECT_TRUE(pages.live_panel->full_screen());
        EXPECT_EQ(live::g_stripFullScreen.load(), 1);
        EXPECT_TRUE(window.windowState().testFlag(Qt::WindowFullScreen));
        const QRect screen = window.screen()->geometry();
        // Full screen means the whole screen, not just its available part, with the live panel
        // covering the window entirely and the panes fitted to the new size.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return window.geometry() == screen &&
                       pages.live_panel->geometry() == window.rect() &&
                       shell_test::WallFits(pages.live_panel);
            },
            test_support::kQtWaitLimitMs))
            << shell_test::WallFits(pages.live_panel).message();
        // The channel picker was made to show by the four-channel device, so finding it hidden
        // here tells something; for the same reason it is expected back after full screen.
        for (QWidget* hidden :
             {static_cast<QWidget*>(pages.device_list), static_cast<QWidget*>(pages.nav_bar),
              static_cast<QWidget*>(pages.tool_strip), static_cast<QWidget*>(pages.top_right_bar),
              static_cast<QWidget*>(pages.channel_picker), window.about_button()}) {
            EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
        }

        if (c.leave == Leave::kEscape) {
            // The keyboard is in the video control, which takes every key.
            QWidget* control = shell_test::FocusableInside(pages.live_panel);
            ASSERT_NE(control, nullptr);
            // The key goes to the control inside the panel, not to the window, so the test fails
            // if that control swallows Escape.
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Escape);
        } else {
            // The window manager's restore: the window leaves full screen and
            // the screen's size.
            window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pages.live_panel->full_screen(); },
                                    test_support::kQtWaitLimitMs));
        EXPECT_EQ(live::g_stripFullScreen.load(), 0) << "double clicks reach the wall again";
        // State and geometry are checked in one condition, because the state can be right while
        // the old size has not yet come back.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return window.windowState().testFlag(Qt::WindowMaximized) == c.maximized &&
                       window.geometry() == before;
            },
            test_support::kQtWaitLimitMs))
            << "state " << window.windowState() << " against "
            << shell_test::RectText(before).toStdString() << " " << window.geometry().x() << ","
            << window.geometry().y() << " " << window.geometry().width() << "x"
            << window.geometry().height();
        for (QWidget* shown :
             {static_cast<QWidget*>(pages.device_list), static_cast<QWidget*>(pages.nav_bar),
              static_cast<QWidget*>(pages.tool_strip), static_cast<QWidget*>(pages.top_right_bar),
              static_cast<QWidget*>(pages.channel_picker), window.about_button()}) {
            EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
        }
        EXPECT_EQ(pages.live_panel->geometry(), wall_before);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell_test::WallFits(pages.live_panel); },
                                    test_support::kQtWaitLimitMs))
            << shell_test::WallFits(pages.live_panel).message();

        // Other pages and layouts afterwards: nothing of the wall is cut.
        platform::ui::send(&window, Message::kShowRecordsPage);
        // The records page empties the panel's rectangle, so equality afterwards proves that the
        // layout was worked out again.
        platform::ui::send(&window, Message::kShowLivePage);
        EXPECT_EQ(pages.live_panel->geometry(), wall_before);
        auto* live_panel = static_cast<live::LivePanel*>(pages.live_panel);
        for (const int command : {live::kCmdPanes9, live::kCmdPanes16, live::kCmdPanes4}) {
            strip->RunCommand(command);
            // The strip's commands finish after RunCommand returns; the fit is judged once the
            // panel's queue is idle, or the old layout would be measured.
            ASSERT_TRUE(QTest::qWaitFor([&] { return live_panel->commands()->Idle(); },
                                        test_support::kQtWaitLimitMs));
            EXPECT_TRUE(QTest::qWaitFor([&] { return shell_test::WallFits(pages.live_panel); },
                                        test_support::kQtWaitLimitMs))
                << command << ": " << shell_test::WallFits(pages.live_panel).message();
        }
        // Layout, selection and table outlive the window, so they are reset here for the next case
        // to start from the same state.
        live::SetPaneLayout(0);
        corvane::app::g_selectedDevice = -1;
        devices.set_count(-1);
    }
}

TEST_F(MainWindowTest, MinimizedInFullScreenComesBackToIt) {
    MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    window.EnterFullScreen();
    window.showMinimized();
    // Minimizing does not count as leaving full screen: the panel keeps its flag, and that is what
    // the restore below goes by.
    EXPECT_TRUE(window.pages().live_panel->full_screen());
    // This is the same kind of state change that ends full screen in the test above; after a
    // minimize it must lead back into full screen instead.
    window.setWindowState(Qt::WindowNoState);  // the window manager's restore
    EXPECT_TRUE(window.pages().live_panel->full_screen());
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowFullScreen));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.pages().live_panel->full_screen());
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowFullScreen));
}

TEST_F(MainWindowTest, FirstStartMakesTheRecordingFolderOnceAndDeletesNothing) {
    const std::filesystem::path records = Folder() / "records";
    const std::filesystem::path kept = Folder() / "kept";
    std::filesystem::create_directories(kept);
    test_support::write_text(kept / "old.mp4", "mine");
    // These two files steer the step: RECORDPATH names the folder, and FNUM tells whether the step
    // has been done. The step runs in the constructor, so the windows below are made and dropped
    // without being shown.
    platform::ini::IniFile info(DataFile("info.xin"));
    platform::ini::IniFile first(DataFile("FirstNum.xin"));

    // An existing folder keeps what it holds.
    info.set("Info", "RECORDPATH", kept.string());
    { MainWindow window(nullptr, QSize(1920, 1080)); }
    EXPECT_EQ(test_support::read_text(kept / "old.mp4"), "mine");
    EXPECT_EQ(first.get_string("FirstNum", "FNUM"), "1");

    // Once per installation.
    info.set("Info", "RECORDPATH", records.string());
    { MainWindow window(nullptr, QSize(1920, 1080)); }
    // FNUM is 1 from the first window, so the second leaves the missing folder missing. Setting
    // FNUM back to 0 lets the third make it.
    EXPECT_FALSE(std::filesystem::exists(records));

    // A missing folder is made.
    first.set("FirstNum", "FNUM", "0");
    { MainWindow window(nullptr, QSize(1920, 1080)); }
    EXPECT_TRUE(std::filesystem::is_directory(records));
}

// A live panel that reports its sessions stopped only when told to.
class SlowLivePanel final : public LivePanelPage {
public:
    explicit SlowLivePanel(QWidget* parent) : LivePanelPage(parent) {}
    // The callback is kept instead of called, which holds the window's close open until the test
    // calls pending. The counter shows whether a second close asked again.
    void StopAllSessions(std::function<void()> done) override {
        ++stop_calls;
        pending = std::move(done);
    }
    int stop_calls = 0;
    std::function<void()> pending;
};

// Given to the window as its page factory. It makes the usual pages, then replaces the live panel;
// the new one is a child of the main window too, so Qt deletes it with the window.
ShellPages PagesWithSlowLivePanel(QWidget* main_window) {
    ShellPages pages = MakeShellPages(main_window);
    delete pages.live_panel;
    pages.live_panel = new SlowLivePanel(main_window);
    return pages;
}

TEST_F(MainWindowTest, CloseStopsTheSessionsFirstAndEndsWhenTheyAreStopped) {
    MainWindow window(nullptr, QSize(1920, 1080), PagesWithSlowLivePanel);
    window.show();
    QSignalSpy finished(&window, &MainWindow::closeFinished);
    window.close();
    auto* panel = static_cast<SlowLivePanel*>(window.pages().live_panel);
    EXPECT_EQ(panel->stop_calls, 1);
    // The window disappears at once, but closeFinished waits for the panel's report. Being hidden
    // is therefore no sign that the close is over.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(finished.count(), 0);
    window.close();  // a second close request starts nothing new
    EXPECT_EQ(panel->stop_calls, 1);
    // Stands for the sessions' report; closeFinished comes within this call, so the count can be
    // read directly.
    panel->pending();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(MainWindowTest, CloseEndsAtItsLimitWhenTheSessionsDoNotStop) {
    MainWindow window(nullptr, QSize(1920, 1080), PagesWithSlowLivePanel);
    // The short limit ends the close by itself, as pending is not called before that. The 5000 ms
    // below just bound the test's wait.
    window.set_close_limit_ms(20);
    window.show();
    QSignalSpy finished(&window, &MainWindow::closeFinished);
    window.close();
    EXPECT_TRUE(finished.wait(5000));
    // A late report of the stopped sessions changes nothing.
    static_cast<SlowLivePanel*>(window.pages().live_panel)->pending();
    EXPECT_EQ(finished.count(), 1);
}

// Run as the client runs it, the window's run ends with its close, not when
// the close hides it: the program ends once the run is over, and must not
// before the recordings are closed.
TEST_F(MainWindowTest, ItsRunEndsOnlyOnceTheCloseHasStoppedTheSessions) {
    MainWindow window(nullptr, QSize(1920, 1080), PagesWithSlowLivePanel);
    auto* panel = static_cast<SlowLivePanel*>(window.pages().live_panel);
    QSignalSpy finished(&window, &MainWindow::closeFinished);
    // exec() blocks, so the close has to be started from inside its loop. The report follows 50 ms
    // after it: had the run ended when the window was hidden, closeFinished would still be at 0
    // when exec() returns.
    QTimer::singleShot(0, &window, [&] {
        window.close();
        // The sessions report some turns of the loop later.
        QTimer::singleShot(50, &window, [&] {
            // pending is empty if the close never asked the panel to stop, and calling an empty
            // std::function throws.
            if (panel->pending) panel->pending();
        });
    });
    const int result = window.exec();
    EXPECT_EQ(panel->stop_calls, 1);
    EXPECT_EQ(finished.count(), 1) << "the run ended before the sessions had stopped";
    EXPECT_EQ(result, QDialog::Accepted);
}

// SIGTERM, SIGHUP and SIGINT quit as the window manager's close does, also
// with a dialog open over the window (it ends first, as cancelled), and
// once however many come; afterwards the signals act as before.
TEST_F(MainWindowTest, AQuitSignalClosesTheWindowsOverItThenItOnce) {
    for (const int quit : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(quit);
        // Keeps the handling from before the test. QuitSignals lives in the inner block, so it is
        // gone when the handling is read again and compared.
        struct sigaction before {};
        ASSERT_EQ(::sigaction(quit, nullptr, &before), 0);
        {
            MainWindow window(nullptr, QSize(1920, 1080), PagesWithSlowLivePanel);
            auto* panel = static_cast<SlowLivePanel*>(window.pages().live_panel);
            QSignalSpy finished(&window, &MainWindow::closeFinished);
            QuitSignals signals_caught;
            ASSERT_TRUE(signals_caught.ok());
            int quits = 0;
            // Counts the calls, including those for which Quit() has nothing left to do, so that
            // the test can tell when a signal has arrived.
            signals_caught.OnQuit([&] {
                ++quits;
                window.Quit();
            });
            window.show();
            QDialog over(&window);
            over.setWindowModality(Qt::ApplicationModal);
            // Raised from within the modal dialog's loop, so the quit has to get past a dialog
            // that blocks the main window; exec() then returns Rejected without a click.
            QTimer::singleShot(0, &over, [&] { ::raise(quit); });
            EXPECT_EQ(over.exec(), QDialog::Rejected);
            EXPECT_FALSE(window.isVisible());
            EXPECT_EQ(panel->stop_calls, 1);
            // Another while the close is under way starts nothing new.
            ::raise(quit);
            // The second signal is delivered through the event loop. Waiting for its call first
            // gives the unchanged stop count a meaning; checked earlier, it would hold simply
            // because nothing had arrived.
            ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 2; }, 10000));
            EXPECT_EQ(panel->stop_calls, 1);
            panel->pending();
            EXPECT_EQ(finished.count(), 1);
        }
        struct sigaction after {};
        ASSERT_EQ(::sigaction(quit, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

TEST_F(MainWindowTest, EscapeDoesNotCloseIt) {
    MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    // A QDialog closes on Escape by default, so the window has to take the key itself; in full
    // screen the same key leads back to the normal view.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace corvane::shell
