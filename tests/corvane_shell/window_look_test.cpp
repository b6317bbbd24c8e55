// Every window and page of the shell as a person sees it, in both
// languages: no control cut by its window or covered by another page, no
// text cut, no two named controls laid over one another, and every control
// a person can use has a name a screen reader can say. With
// CORVANE_SHOT_DIR=<folder> each one is also saved as a picture.
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/channels/channel_picker.h"
#include "corvane/controls/look.h"
#include "corvane/controls/png_button.h"
#include "corvane/controls/round_button_ctrl.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/lan/to_local_dialog.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "corvane/live/tool_strip.h"
#include "corvane/messages/alarm_popup.h"
#include "corvane/messages/message_viewers.h"
#include "corvane/recordings/recordings_browser.h"
#include "corvane/settings/system_settings_page.h"
#include "corvane/shell/main/main_window.h"
#include "corvane/shell/modify_pwd_dialog.h"
#include "corvane/shell/open_cloud_hint.h"
#include "corvane/shell/small_dialogs.h"
#include "corvane/shell/wait_box.h"
#include "platform/base/ini.h"
#include "platform/ui/messages.h"
#include "tests/corvane_shell/shell_fixture.h"
#include "tests/support/qt_waits.h"
#include "tests/support/window_look_expect.h"

namespace corvane::shell {
namespace {

using platform::ui::Message;

// How long the device list's first load may take.
constexpr int kListSettleMs = 5000;

using shell_test::kLanguages;
using shell_test::Language;

using test_support::ExpectLooksRight;

class WindowLookTest : public shell_test::ShellTest {
protected:
    void TearDown() override {
        account::g_remoteInfos.set_count(-1);
        app::g_demoAccount = 0;
        lang::SetLanguageFile({});
        lang::SetSkinDir(lang::kChineseSkinDir);
        ShellTest::TearDown();
    }

    void Choose(const Language& language) { ChooseLanguage(language.lan_type); }

    // An account without devices sees the first-login hint over the main
    // window; it has a case of its own.
    static void CloseFirstLoginHint(QWidget& window) {
        if (auto* hint = window.findChild<QWidget*>(QStringLiteral("firstLoginHint")))
            hint->close();
        QCoreApplication::processEvents();
    }

    // The main window in a language on a wide screen, shown, without the
    // first-login hint.
    void ShowMainWindow(const Language& language, std::unique_ptr<MainWindow>& window) {
        ASSERT_NO_FATAL_FAILURE(Choose(language));
        window = std::make_unique<MainWindow>(nullptr, QSize(1920, 1080));
        window->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(window.get()));
        CloseFirstLoginHint(*window);
    }

    // Devices in the list as the account's list would give them: a short
    // and a long name, one on the LAN and one reached through the cloud.
    static void ShowDevices(MainWindow& window) {
        auto& table = account::g_remoteInfos;
        table.set_count(3);
        const char* names[] = {"Front door", "Garden camera by the back gate", "Garage"};
        for (int32_t i = 0; i < 3; ++i) {
            account::RemoteInfo& r = *table.at(i);
            r = account::RemoteInfo();
            r.SN = "SNLOOK000" + std::to_string(i);
            r.RemoteName = names[i];
            r.Kind = i == 1 ? account::kKindAccountOnly : account::kKindOnLan;
            r.State = i == 2 ? 0 : 1;
            r.ChannelCount = 1;
        }
        auto* list = qobject_cast<devices::DeviceListPanel*>(window.pages().device_list);
        ASSERT_NE(list, nullptr);
        list->model()->SetOrder({0, 1, 2});
        list->SelectRow(1);
        QCoreApplication::processEvents();
    }
};

// The main window's pages, each as its page message shows it.
TEST_F(WindowLookTest, MainWindowPagesInBothLanguages) {
    struct Screen {
        const char* name;
        QSize size;
    };
    for (const Language& language : kLanguages) {
        for (const Screen& screen :
             {Screen{"wide", {1920, 1080}}, Screen{"narrow", {1280, 1024}}}) {
            SCOPED_TRACE(std::string(language.name) + " " + screen.name);
            ASSERT_NO_FATAL_FAILURE(Choose(language));
            MainWindow window(nullptr, screen.size);
            // The list's first load (of nothing) ends before devices are shown.
            QSignalSpy settled(window.pages().device_list, &shell::DeviceListPage::ListSettled);
            window.show();
            ASSERT_TRUE(test_support::WaitWindowExposed(&window));
            CloseFirstLoginHint(window);
            const std::string tag = std::string("-") + language.name + "-" + screen.name;
            ExpectLooksRight(&window, "main-live" + tag);
            if (settled.isEmpty()) settled.wait(kListSettleMs);
            ShowDevices(window);
            ExpectLooksRight(&window, "main-live-devices" + tag);
            // The channel picker of a multi-channel device, in its narrow
            // form on the narrow screen.
            platform::ui::send(&window, Message::kShowChannelPicker);
            ExpectLooksRight(&window, "main-live-channels" + tag);
            platform::ui::send(&window, Message::kHideChannelPicker);
            if (std::string(screen.name) == "narrow") continue;

            platform::ui::send(&window, Message::kShowRecordsPage);
            ExpectLooksRight(&window, "main-recordings" + tag);
            auto* recordings =
                qobject_cast<recordings::RecordingsBrowser*>(window.pages().recordings);
            ASSERT_NE(recordings, nullptr);
            recordings->ShowRemoteMode();
            ExpectLooksRight(&window, "main-recordings-remote" + tag);
            recordings->ShowLocalMode();
            platform::ui::send(&window, Message::kShowPhotosPage);
            ExpectLooksRight(&window, "main-snapshots" + tag);

            platform::ui::send(&window, Message::kShowSettingsPage);
            auto* settings = qobject_cast<settings::SystemSettingsPage*>(window.pages().settings);
            ASSERT_NE(settings, nullptr);
            ExpectLooksRight(&window, "settings-device" + tag);
            settings->ShowBasicTab();
            ExpectLooksRight(&window, "settings-basic" + tag);
            settings->ShowMessageTab();
            ExpectLooksRight(&window, "settings-alarms" + tag);
            settings->viewer()->ShowSystemTab();
            ExpectLooksRight(&window, "settings-system-messages" + tag);

            // An account without cloud devices sees the open-cloud hint.
            bool hint_seen = false;
            QTimer::singleShot(0, [&] {
                if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    hint_seen = true;
                    ExpectLooksRight(modal, "open-cloud-hint" + tag);
                    modal->done(QDialog::Rejected);
                }
            });
            platform::ui::send(&window, Message::kShowCloudPage);
            EXPECT_TRUE(hint_seen);
            ExpectLooksRight(&window, "main-cloud" + tag);
        }
    }
}

// The demonstration account's hint on the settings page, in both languages.
TEST_F(WindowLookTest, DemoAccountHintFitsInBothLanguages) {
    app::g_demoAccount = 1;
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.name);
        std::unique_ptr<MainWindow> shown;
        ASSERT_NO_FATAL_FAILURE(ShowMainWindow(language, shown));
        MainWindow& window = *shown;
        platform::ui::send(&window, Message::kShowSettingsPage);
        QWidget* hint = window.pages().settings->findChild<QWidget*>(QStringLiteral("demoHint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible());
        ExpectLooksRight(&window, std::string("settings-device-demo-") + language.name);
    }
    app::g_demoAccount = 0;
}

// The tool strip's buttons and pan-tilt pad are whole where the device list
// lies over the strip's foot.
TEST_F(WindowLookTest, ToolStripButtonsAreWholeAboveTheDeviceList) {
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.name);
        std::unique_ptr<MainWindow> shown;
        ASSERT_NO_FATAL_FAILURE(ShowMainWindow(language, shown));
        MainWindow& window = *shown;
        QWidget* strip = window.pages().tool_strip;
        const QRect list = window.pages().device_list->geometry();
        auto* pad = strip->findChild<controls::CRoundButtonCtrl*>("panTiltPad");
        ASSERT_NE(pad, nullptr);
        std::vector<QWidget*> parts = {pad};
        for (auto* button : strip->findChildren<controls::PngButton*>())
            if (button->isVisible()) parts.push_back(button);
        ASSERT_GT(parts.size(), 1u);
        for (QWidget* part : parts) {
            const QRect place(part->mapTo(&window, QPoint(0, 0)), part->size());
            EXPECT_FALSE(place.intersects(list)) << part->objectName().toStdString();
            EXPECT_TRUE(strip->geometry().contains(place)) << part->objectName().toStdString();
            EXPECT_GT(part->height(), 0) << part->objectName().toStdString();
        }
        // The pad's pictures are drawn whole within its place.
        EXPECT_LE(pad->PictureSize().height(), pad->height());
        EXPECT_LE(pad->PictureSize().width(), pad->width());
    }
}

// The look checks themselves find what a person saw before the one look:
// grey words on mint, black words on a blue band, a title drawn in a serif
// face asked for by a name that is not installed, a picture button that
// says nothing when pointed at.
TEST_F(WindowLookTest, TheLookChecksFindFaintTextOtherFontsAndSilentPictures) {
    QWidget window;
    window.resize(400, 200);
    window.setAutoFillBackground(true);
    QPalette mint = window.palette();
    mint.setColor(QPalette::Window, QColor(220, 245, 239));
    window.setPalette(mint);
    auto* grey = new QLabel(QStringLiteral("Grey on mint"), &window);
    grey->setObjectName(QStringLiteral("greyOnMint"));
    grey->setGeometry(10, 10, 150, 20);
    QPalette ink = grey->palette();
    ink.setColor(QPalette::WindowText, QColor(145, 145, 145));
    grey->setPalette(ink);
    auto* band = new QLabel(QStringLiteral("Black on blue"), &window);
    band->setObjectName(QStringLiteral("blackOnBlue"));
    band->setGeometry(10, 40, 150, 20);
    band->setAutoFillBackground(true);
    QPalette blue = band->palette();
    blue.setColor(QPalette::Window, QColor(50, 108, 194));
    blue.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(blue);
    auto* serif = new QLabel(QStringLiteral("A group title"), &window);
    serif->setObjectName(QStringLiteral("serifTitle"));
    serif->setGeometry(10, 70, 150, 20);
    serif->setFont(QFont(QStringLiteral("SimSun"), 10));
    auto* silent = new controls::PngButton(&window);
    silent->setObjectName(QStringLiteral("silentPicture"));
    silent->setGeometry(10, 100, 20, 20);
    silent->setAccessibleName(QStringLiteral("Demo"));
    window.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&window));

    const QString faint = test_support::ContrastFaults(&window).join('\n');
    EXPECT_TRUE(faint.contains(QStringLiteral("greyOnMint"))) << faint.toStdString();
    EXPECT_TRUE(faint.contains(QStringLiteral("blackOnBlue"))) << faint.toStdString();
    const QString fonts =
        test_support::FontFaults(&window, QFontInfo(controls::look::Font()).family()).join('\n');
    EXPECT_TRUE(fonts.contains(QStringLiteral("serifTitle"))) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(QStringLiteral("greyOnMint"))) << fonts.toStdString();
    const QStringList silent_ones = test_support::PictureButtonsWithoutTips(&window);
    ASSERT_EQ(silent_ones.size(), 1);
    EXPECT_TRUE(silent_ones.front().endsWith(QStringLiteral("silentPicture")));
}

// The shell's dialogs, each made as its opener makes it.
TEST_F(WindowLookTest, DialogsInBothLanguages) {
    struct DialogCase {
        const char* name;
        std::function<std::unique_ptr<QWidget>(QWidget* main)> make;
    };
    const DialogCase cases[] = {
        {"about", [](QWidget*) { return std::make_unique<CAboutDlg>(); }},
        {"modify-password", [](QWidget*) { return std::make_unique<CModifyPwdDlg>(); }},
        {"first-login-hint",
         [](QWidget* main) { return std::unique_ptr<QWidget>(new CFirstLoginDialog(main)); }},
        {"to-local",
         [](QWidget*) {
             return std::make_unique<lan::ToLocalDialog>(nullptr, [] { return std::nullopt; });
         }},
        {"alarm-popup", [](QWidget*) { return std::make_unique<messages::AlarmPopup>(); }},
        {"wait-box", [](QWidget*) { return std::make_unique<CDlgWait>(); }},
        {"channel-picker",
         [](QWidget*) {
             return std::make_unique<channels::ChannelPicker>(nullptr, QSize(1920, 1080));
         }},
        {"channel-picker-narrow",
         [](QWidget*) {
             return std::make_unique<channels::ChannelPicker>(nullptr, QSize(1280, 1024));
         }},
    };
    for (const Language& language : kLanguages) {
        ASSERT_NO_FATAL_FAILURE(Choose(language));
        QWidget main;
        main.resize(1200, 800);
        main.show();
        for (const DialogCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + language.name);
            std::unique_ptr<QWidget> dialog = c.make(&main);
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            dialog->show();
            ASSERT_TRUE(test_support::WaitWindowExposed(dialog.get()));
            ExpectLooksRight(dialog.get(), std::string(c.name) + "-" + language.name);
        }
    }
}

}  // namespace
}  // namespace corvane::shell
