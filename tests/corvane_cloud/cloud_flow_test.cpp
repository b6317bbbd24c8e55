// Cloud playback as a person gets to it, in both languages and at both
// screen sizes: log in to cloudsim as user1, open the cloud page from the
// top-right strip, and double-click a recording of the device the page lists
// first. cloudsim serves the recording and the player shows its pictures,
// with every control of the player named and whole; when the service
// fails, the player says so in the language chosen. With CORVANE_SHOT_DIR
// set, the window is kept as a picture in both states.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/cloud/cloud_browser.h"
#include "corvane/cloud/cloud_page.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/media_player_control.h"
#include "corvane/messages/push_pages.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/main/main_window.h"
#include "tests/corvane_cloud/cloud_fixture.h"
#include "tests/corvane_live/player_fixture.h"
#include "tests/corvane_shell/shell_fixture.h"
#include "tests/support/cloudsim.h"
#include "tests/support/window_look.h"

namespace {

using namespace corvane;
using player_test::RunUntil;

struct Screen {
    int lan_type;
    QSize size;
};

// The faults of `lines` (look checks of the whole window) in the player's
// controls.
QStringList PlayerFaults(const QStringList& lines) {
    return lines.filter(QRegularExpression(QStringLiteral("(^|/)player")));
}

class CloudFlowTest : public shell_test::ShellTest, public ::testing::WithParamInterface<Screen> {
protected:
    CloudFlowTest()
        : sim_([] {
              test_support::CloudsimOptions o;
              o.media_dir = cloud_test::PlaybackMedia();
              return o;
          }()) {}

    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        config::ClientSettings settings = config::settings();
        settings.account_url = sim_.account_url();
        settings.account_name = "cloudsim";
        settings.cloud_url = sim_.cloud_url();
        settings.http.ca_file = sim_.ca_file();
        config::set_settings(settings);
        app::g_cloudMode = 1;
        app::g_cloudOnline = 1;
        app::g_demoAccount = 0;
        // The cloud page loads its list once per process.
        app::g_cloudDeviceListLoaded = false;
        ASSERT_NO_FATAL_FAILURE(ChooseLanguage(GetParam().lan_type));
    }
    void TearDown() override {
        lang::SetLanguageFile({});
        ShellTest::TearDown();
    }

    void LogIn() {
        shell::LoginDialog dialog;
        dialog.show();
        dialog.findChild<QLineEdit*>("userEdit")->setText(QStringLiteral("user1"));
        dialog.findChild<QLineEdit*>("passwordEdit")->setText(QStringLiteral("Pass1234"));
        QTest::mouseClick(dialog.findChild<QPushButton*>("loginButton"), Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return !dialog.isVisible(); }, 30000));
        ASSERT_TRUE(dialog.logged_in());
    }

    // Double-clicks the browser's row `row`, as a person does.
    static platform::media::Player& Play(cloud::CloudBrowser& browser, int row) {
        QListWidget* list = browser.list();
        const QRect item = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
        return *browser.player()->player();
    }

    test_support::Cloudsim sim_;
};

TEST_P(CloudFlowTest, ARecordingPlaysAfterTheLoginOrThePlayerSaysWhyNot) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    // As start-up does once the dialog has ended.
    app::copy_account_values();
    messages::ClearPushPageFolders();
    shell::MainWindow window(nullptr, GetParam().size);
    window.show();
    QPushButton* cloud_button = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        cloud_button = window.findChild<QPushButton*>(QStringLiteral("cloudButton"));
        return cloud_button && cloud_button->isVisible() && window.findChild<cloud::CloudPage*>();
    }));
    QTest::mouseClick(cloud_button, Qt::LeftButton);
    auto* page = window.findChild<cloud::CloudPage*>();
    cloud::CloudBrowser* browser = page->browser();
    ASSERT_TRUE(RunUntil([&] {
        return page->isVisible() && page->filled() && !page->refreshing() && !browser->busy() &&
               browser->ItemCount() > 0;
    })) << "listed "
        << browser->ItemCount() << ", failure " << browser->failure();

    const std::string url = browser->EntryOfRow(0)->url;
    platform::media::Player& player = Play(*browser, 0);
    ASSERT_TRUE(player_test::WaitForPicture(player))
        << "state " << int(player.state()) << ": " << player.message().toStdString();
    const std::string shot = std::string("cloud_playback_") +
                             (GetParam().lan_type == lang::kLanTypeChinese ? "cn_" : "en_") +
                             std::to_string(GetParam().size.width());
    test_support::SaveShot(&window, shot);
    EXPECT_EQ(PlayerFaults(test_support::LookFaults(&window)), QStringList());
    EXPECT_EQ(PlayerFaults(test_support::FocusableWithoutNames(&window)), QStringList());
    size_t served = 0;
    for (const auto& r : sim_.requests_of("download"))
        served += r.listener == "cloud" && url.find(r.target) != std::string::npos;
    EXPECT_EQ(served, 1u);

    // The service fails the next download: the player says why, in words of
    // the language chosen.
    ASSERT_TRUE(sim_.set_fault("download", "http500"));
    Play(*browser, 1);
    const QString failed = lang::GetLangText("Cloud.FetchFailed").arg(QStringLiteral("status 500"));
    EXPECT_TRUE(RunUntil([&] { return player.message() == failed; }))
        << player.message().toStdString();
    EXPECT_TRUE(player.picture().isNull());
    test_support::SaveShot(&window, shot + "_failed");
}

INSTANTIATE_TEST_SUITE_P(Screens, CloudFlowTest,
                         ::testing::Values(Screen{lang::kLanTypeEnglish, QSize(1920, 1080)},
                                           Screen{lang::kLanTypeChinese, QSize(1280, 1024)}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::string(info.param.lan_type == lang::kLanTypeChinese
                                                    ? "Chinese"
                                                    : "English") +
                                    std::to_string(info.param.size.width()) + "x" +
                                    std::to_string(info.param.size.height());
                         });

}  // namespace
