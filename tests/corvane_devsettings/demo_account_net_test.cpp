// The demonstration account end to end: the client logs in with it to
// cloudsim, the main window lists two devsim cameras on the LAN (one still
// with its factory password), and a person tries every action that changes
// a device or the account: the new factory password, the Wi-Fi dialog, the
// name, the password and every page's apply, restart, reset and format.
// Nothing reaches a camera (devsim logs every command it gets) nor the
// account server (cloudsim keeps every request), and the person is told
// where an action is refused.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <set>

#include "corvane/controls/png_button.h"
#include "corvane/devices/local_list_worker.h"
#include "corvane/devsettings/alarm_switches_page.h"
#include "corvane/devsettings/basic_page.h"
#include "corvane/devsettings/cloud_storage_page.h"
#include "corvane/devsettings/device_settings_dialog.h"
#include "corvane/devsettings/image_settings_page.h"
#include "corvane/devsettings/init_page.h"
#include "corvane/devsettings/lan_page.h"
#include "corvane/devsettings/push_subscription_page.h"
#include "corvane/devsettings/record_plan_page.h"
#include "corvane/devsettings/time_page.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/modify_pwd_dialog.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/support/cloudsim.h"

namespace devsettings_demo_test {
namespace {

namespace ds = corvane::devsettings;
using corvane::account::RemoteInfo;

constexpr const char* kDemoUser = "demo@cloudsim.test";
constexpr const char* kDemoPassword = "mork5816";
constexpr const char* kFactorySerial = "DEMOFP000001";
constexpr const char* kCameraSerial = "DEMOOK000002";
constexpr const char* kCameraPassword = "demo-cam-1";
constexpr int kDeviceDeadlineMs = 60000;

// What changes a camera: every set command, Wi-Fi (its dialog reads first),
// restart, format, picture colours, mains frequency, turn and password.
const std::set<unsigned> kChangingCommands = {258, 287, 289, 291, 321, 322, 323, 325, 326,
                                              328, 339, 513, 515, 517, 518, 520, 524, 529,
                                              531, 533, 535, 537, 545, 561, 563, 775, 777};
// What changes the account.
const char* const kChangingRequests[] = {"PostMfyRemoteReq", "PostDelRemoteReq",
                                         "SetStorageServices", "ClientSetPushInfo"};

std::string ModelDevice(int id, const std::string& sn) {
    return "{\"RemoteType\":\"0\",\"RemoteID\":\"" + std::to_string(id) +
           "\",\"DomainInfo\":\"\",\"ViewUser\":\"admin\",\"ViewUserPwd\":\"" + kCameraPassword +
           "\",\"RemoteName\":\"cam" + std::to_string(id) +
           "\",\"TCPPort\":\"0\",\"UDPPort\":\"0\",\"DevNum\":\"1\",\"ChannelName1\":\"1\","
           "\"ChannelName2\":\"\",\"ChannelName3\":\"\",\"ChannelName4\":\"\",\"MAC\":\"\","
           "\"Domainname\":\"\",\"SN\":\"" +
           sn +
           "\",\"Online\":\"1\",\"Group\":\"0\",\"server\":\"\","
           "\"storageurl\":\"\",\"storageusr\":\"\",\"storagepwd\":\"\"}";
}

// The commands a devsim log says its camera got.
std::set<unsigned> CommandsIn(const std::string& log) {
    std::set<unsigned> got;
    const std::string mark = "p2p got ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        got.insert(static_cast<unsigned>(std::stoul(log.substr(at + mark.size()))));
    return got;
}

class DemoAccount : public shell_test::ClientLab {};

TEST_F(DemoAccount, NothingReachesTheCamerasOrTheAccountServer) {
    REQUIRE_NETWORK_LAB();
    netlab::LabOptions options = netlab::LabOptions::lan(2);
    options.prefix = "device" + std::to_string(::getpid()) + "d";
    ASSERT_TRUE(StartLab(options, {}));
    test_support::ClipOptions clip_options;
    clip_options.width = 352;
    clip_options.height = 288;
    clip_options.frames = 50;
    const std::string clip = test_support::h264_clip(clip_options);
    // The first still has its factory password: it refuses the first test
    // with status 10.
    ASSERT_TRUE(StartLanDevice("dev1", lab_->value("DEV1_IP"), kFactorySerial, kCameraPassword,
                               clip, {"--p2p-refuse-first", "1"}));
    ASSERT_TRUE(
        StartLanDevice("dev2", lab_->value("DEV2_IP"), kCameraSerial, kCameraPassword, clip));
    std::ofstream(Folder() / "config" / "halvex.ini") << "[P2P]\nUpnp=0\n";
    test_support::CloudsimOptions sim_options;
    sim_options.netns = lab_->netns("client");
    sim_options.model_json = std::string("{\"devices\":{\"") + kDemoUser + "\":[" +
                             ModelDevice(4001, kFactorySerial) + "," +
                             ModelDevice(4002, kCameraSerial) + "]}}";
    test_support::Cloudsim sim(sim_options);
    ASSERT_TRUE(sim.ok()) << sim.error();
    corvane::config::ClientSettings settings = corvane::config::settings();
    settings.account_url = sim.account_url();
    settings.demo_user = kDemoUser;
    settings.demo_password = kDemoPassword;
    corvane::config::set_settings(settings);

    ASSERT_TRUE(EnterClient());
    corvane::app::g_cloudMode = 1;
    corvane::app::g_cloudOnline = 1;
    corvane::app::g_demoAccount = 0;
    {
        corvane::shell::LoginDialog login;
        login.show();
        corvane::devices::StartLocalListWorker("");
        corvane::devices::JoinLocalListWorker();
        login.findChild<QPushButton*>("demoButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !login.isVisible(); }, 20000));
        ASSERT_TRUE(login.logged_in());
    }
    corvane::app::copy_account_values();
    ASSERT_EQ(corvane::app::g_demoAccount.load(), 1);

    // A person who would type a new password if asked, and who closes any
    // other dialog a refused action should never have opened.
    QTimer person;
    person.setInterval(20);
    int password_prompts = 0;
    QObject::connect(&person, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* prompt = qobject_cast<corvane::shell::CModifyPwdDlg*>(modal)) {
            ++password_prompts;
            prompt->findChild<QLineEdit*>("newPasswordEdit")->setText("demo-new-1");
            prompt->findChild<QLineEdit*>("passwordAgainEdit")->setText("demo-new-1");
            prompt->accept();
        } else if (modal && !qobject_cast<ds::DeviceSettingsDialog*>(modal)) {
            modal->close();
        }
    });
    person.start();
    // Every question is answered Yes.
    notices_.answer_with(platform::ui::NoticeAnswer::kYes);

    corvane::shell::MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    corvane::devices::DeviceListPanel* list = ListOf(window);
    ASSERT_NE(list, nullptr);
    auto row_of = [&](const char* sn) {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const RemoteInfo* r =
                corvane::account::g_remoteInfos.at(list->model()->RecordIndexAt(row));
            if (r && r->SN == sn) return row;
        }
        return -1;
    };
    auto record_of = [&](const char* sn) -> RemoteInfo* {
        const int row = row_of(sn);
        return row < 0 ? nullptr
                       : corvane::account::g_remoteInfos.at(list->model()->RecordIndexAt(row));
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const RemoteInfo* a = record_of(kFactorySerial);
            const RemoteInfo* b = record_of(kCameraSerial);
            return list->loaded() && list->tests_idle() && a && b &&
                   a->State != corvane::account::kStateUntested &&
                   b->State != corvane::account::kStateUntested;
        },
        kDeviceDeadlineMs));
    ASSERT_EQ(record_of(kFactorySerial)->State, corvane::account::kStateFactoryPassword);
    ASSERT_EQ(record_of(kCameraSerial)->State, 1);

    // The factory password: the activation says why there is no prompt.
    const std::string refused = corvane::lang::GetLangTextUtf8("Down.Function");
    list->SelectRow(row_of(kFactorySerial));
    size_t before = notices_.count();
    // A prompt would run in this call, and the person above would answer it.
    list->OpenSelectedDevice();
    EXPECT_EQ(password_prompts, 0);
    ASSERT_GT(notices_.count(), before);
    EXPECT_EQ(notices_.last().text, refused);

    // The settings of the other camera: read, never changed.
    list->SelectRow(row_of(kCameraSerial));
    list->settings_button()->click();
    QPointer<ds::DeviceSettingsDialog> d = list->findChild<ds::DeviceSettingsDialog*>();
    ASSERT_TRUE(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d || d->connected(); }, kDeviceDeadlineMs))
        << LogText("dev2");
    ASSERT_TRUE(d) << "the settings connection failed";
    EXPECT_TRUE(d->demo_hint()->isVisible());

    d->OpenGroup(ds::MenuGroup::kNetwork);
    auto* lan = static_cast<ds::LanSettingsPage*>(d->page(ds::PageSlot::kLan));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lan->fetched(); }, kDeviceDeadlineMs));
    EXPECT_FALSE(lan->address(ds::kIp)->text().isEmpty()) << "the values are shown";
    lan->Apply();
    before = notices_.count();
    d->StartWireless();
    ASSERT_GT(notices_.count(), before);
    EXPECT_EQ(notices_.last().text, refused);
    EXPECT_TRUE(d->body()->isEnabled()) << "no Wi-Fi dialog is waited for";

    d->OpenGroup(ds::MenuGroup::kSystem);
    d->ShowSlot(ds::PageSlot::kTime);
    auto* time = static_cast<ds::TimeSettingsPage*>(d->page(ds::PageSlot::kTime));
    ASSERT_TRUE(QTest::qWaitFor([&] { return time->fetched(); }, kDeviceDeadlineMs));
    time->Apply();
    d->ShowSlot(ds::PageSlot::kBasicSettings);
    auto* basic = static_cast<ds::BasicSettingsPage*>(d->page(ds::PageSlot::kBasicSettings));
    basic->name_edit()->setText("renamed by the demo");
    basic->Rename();
    basic->old_password()->setText(kCameraPassword);
    basic->new_password()->setText("demo-new-2");
    basic->repeat_password()->setText("demo-new-2");
    basic->ChangePassword();
    d->ShowSlot(ds::PageSlot::kInitialise);
    auto* init = static_cast<ds::InitialisePage*>(d->page(ds::PageSlot::kInitialise));
    for (const ds::InitCommand c :
         {ds::InitCommand::kRestart, ds::InitCommand::kFactoryReset, ds::InitCommand::kFormatSd})
        init->Run(c);

    d->OpenGroup(ds::MenuGroup::kParameters);
    auto* alarms = static_cast<ds::AlarmSwitchesPage*>(d->page(ds::PageSlot::kAlarmSwitches));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !d->context().FetchRunning(ds::ExchangeFile::kCloudAlarm); },
                        kDeviceDeadlineMs));
    alarms->switch_box(1)->setChecked(!alarms->switch_box(1)->isChecked());
    alarms->Apply();
    auto* image = static_cast<ds::ImageSettingsPage*>(d->page(ds::PageSlot::kImage));
    image->OnColourReleased(ds::Colour::kBrightness, 80);
    image->Defaults();
    auto* plans = static_cast<ds::RecordPlanPage*>(d->page(ds::PageSlot::kRecordPlans));
    plans->Apply();

    d->OpenGroup(ds::MenuGroup::kCloud);
    static_cast<ds::CloudStoragePage*>(d->page(ds::PageSlot::kCloudStorage))->ApplyForStorage();
    static_cast<ds::PushSubscriptionPage*>(d->page(ds::PageSlot::kPushMessages))->OnClicked(true);

    // The container goes once every device call it started has ended.
    d->done(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d; }, kDeviceDeadlineMs));
    person.stop();

    EXPECT_EQ(password_prompts, 0);
    for (const char* camera : {"dev1", "dev2"}) {
        for (const unsigned command : CommandsIn(LogText(camera)))
            EXPECT_EQ(kChangingCommands.count(command), 0u) << camera << " got " << command;
    }
    // The settings were read all the same: the device information, the LAN,
    // the time and the alarm switches.
    const std::set<unsigned> read = CommandsIn(LogText("dev2"));
    for (const unsigned command : {327u, 516u, 519u, 562u})
        EXPECT_EQ(read.count(command), 1u) << command << "\n" << LogText("dev2");
    for (const char* request : kChangingRequests)
        EXPECT_TRUE(sim.requests_of(request).empty()) << request;
    EXPECT_EQ(record_of(kCameraSerial)->RemoteName, "cam4002");
    EXPECT_EQ(record_of(kCameraSerial)->ViewUserPwd, kCameraPassword);

    QSignalSpy finished(&window, &corvane::shell::MainWindow::closeFinished);
    window.close();
    ASSERT_TRUE(finished.wait(kDeviceDeadlineMs));
}

}  // namespace
}  // namespace devsettings_demo_test
