// The user's main road, end to end in network namespaces: the client behind
// a NAT logs in to cloudsim, its list holds a camera on its own LAN (on the
// NAT box's inside address) that still has its factory password, a camera
// behind another NAT reached through the rendezvous server, and one that is
// nowhere; the LAN camera takes a new password, a double click opens it and
// the wall shows its picture.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <fstream>

#include "corvane/devices/local_list_worker.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/modify_pwd_dialog.h"
#include "platform/base/ini.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/support/cloudsim.h"

namespace corvane::shell {
namespace {

constexpr const char* kUser = "wire1";
constexpr const char* kUserPassword = "Pass1234";
constexpr const char* kLanSerial = "WIRELAN00001";
constexpr const char* kNatSerial = "WIRENAT00001";
constexpr const char* kGoneSerial = "WIREOFF00001";
constexpr const char* kCameraPassword = "cam-pw-1";
constexpr const char* kNewCameraPassword = "cam-pw-2";

// One device of the account as cloudsim's model holds it.
std::string ModelDevice(int id, const std::string& sn, const std::string& name,
                        const std::string& server) {
    return "{\"RemoteType\":\"0\",\"RemoteID\":\"" + std::to_string(id) +
           "\",\"DomainInfo\":\"\",\"ViewUser\":\"admin\",\"ViewUserPwd\":\"" + kCameraPassword +
           "\",\"RemoteName\":\"" + name +
           "\",\"TCPPort\":\"0\",\"UDPPort\":\"0\",\"DevNum\":\"1\",\"ChannelName1\":\"1\","
           "\"ChannelName2\":\"\",\"ChannelName3\":\"\",\"ChannelName4\":\"\",\"MAC\":\"\","
           "\"Domainname\":\"\",\"SN\":\"" +
           sn + "\",\"Online\":\"1\",\"Group\":\"0\",\"server\":\"" + server +
           "\",\"storageurl\":\"\",\"storageusr\":\"\",\"storagepwd\":\"\"}";
}

class OpenRoad : public shell_test::ClientLab {
protected:
    std::unique_ptr<netlab::Process> rendezvous_;
};

TEST_F(OpenRoad, LogInSeeTheDevicesOpenTheLanCameraAndWatchIt) {
    REQUIRE_NETWORK_LAB();
    ASSERT_TRUE(
        StartLab(netlab::LabOptions::nat(netlab::NatBehaviour::kCone, netlab::NatBehaviour::kCone),
                 "255.255.255.255"));
    const std::string server = lab_->value("SERVER_IP");
    const std::string lan_ip = lab_->value("NATA_LAN_IP");
    test_support::ClipOptions clip_options;
    clip_options.width = 640;
    clip_options.height = 360;
    clip_options.frames = 250;
    const std::string clip = test_support::h264_clip(clip_options);

    rendezvous_ =
        lab_->spawn("server",
                    {shell_test::BinPath("rendezvous"), "--bind", "0.0.0.0", "--probe", server,
                     "--probe2", lab_->value("SERVER_IP2"), "--log", "--max-seconds", "300"},
                    Log("rendezvous"));
    ASSERT_TRUE(rendezvous_);
    ASSERT_TRUE(WaitForLog("rendezvous", "probe "));
    // Behind the other NAT, known to the rendezvous server only.
    ASSERT_TRUE(
        StartDevsim("dev1", {"--no-ctp", "--p2p", "--rendezvous", server + ":8126", "--serial",
                             kNatSerial, "--password", kCameraPassword, "--p2p-clip", clip}));
    ASSERT_TRUE(WaitForLog("rendezvous", std::string("registered ") + kNatSerial));
    // On the client's own LAN: the NAT box's inside address. It still has
    // its factory password, so it refuses the first test with status 10.
    ASSERT_TRUE(StartLanDevice("nata", lan_ip, kLanSerial, kCameraPassword, clip,
                               {"--p2p-refuse-first", "1"}));

    // The client's link library finds the rendezvous server by its settings
    // and maps no ports.
    std::ofstream(Folder() / "config" / "halvex.ini")
        << "[P2P]\nRendezvousHost=" << server << "\nUpnp=0\n";
    test_support::CloudsimOptions sim_options;
    sim_options.netns = lab_->netns("client");
    sim_options.model_json =
        std::string("{\"users\":{\"") + kUser + "\":{\"password\":\"" + kUserPassword +
        "\",\"state\":\"active\",\"email\":\"wire1@cloudsim.test\"}},\"devices\":{\"" + kUser +
        "\":[" + ModelDevice(3001, kLanSerial, "Lan camera", server) + "," +
        ModelDevice(3002, kNatSerial, "Nat camera", server) + "," +
        ModelDevice(3003, kGoneSerial, "Gone camera", server) + "]}}";
    test_support::Cloudsim sim(sim_options);
    ASSERT_TRUE(sim.ok()) << sim.error();
    config::ClientSettings settings = config::settings();
    settings.account_url = sim.account_url();
    settings.account_name = "cloudsim";
    settings.rendezvous = server;
    config::set_settings(settings);

    ASSERT_TRUE(EnterClient());
    app::g_cloudMode = 1;
    app::g_cloudOnline = 1;
    app::g_demoAccount = 0;
    {
        LoginDialog login;
        login.show();
        // The LAN search of the login has ended by the time a person has
        // typed.
        devices::StartLocalListWorker("");
        devices::JoinLocalListWorker();
        login.findChild<QLineEdit*>("userEdit")->setText(QString::fromUtf8(kUser));
        login.findChild<QLineEdit*>("passwordEdit")->setText(QString::fromUtf8(kUserPassword));
        QTest::mouseClick(login.findChild<QPushButton*>("loginButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !login.isVisible(); }, 20000));
        ASSERT_TRUE(login.logged_in());
    }
    app::copy_account_values();

    MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    devices::DeviceListPanel* list = ListOf(window);
    ASSERT_NE(list, nullptr);
    auto record_of = [&](const char* sn) -> account::RemoteInfo* {
        const int row = RowOf(list, sn);
        return row < 0 ? nullptr : account::g_remoteInfos.at(list->model()->RecordIndexAt(row));
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!list->loaded() || !list->tests_idle()) return false;
            for (const char* sn : {kLanSerial, kNatSerial, kGoneSerial}) {
                const account::RemoteInfo* r = record_of(sn);
                if (!r || r->State == account::kStateUntested) return false;
            }
            return true;
        },
        60000));
    ASSERT_EQ(record_of(kLanSerial)->State, account::kStateFactoryPassword);
    EXPECT_TRUE(record_of(kNatSerial)->State == 2 || record_of(kNatSerial)->State == 3)
        << "through the rendezvous server: " << record_of(kNatSerial)->State << "\n"
        << LogText("rendezvous");
    const QModelIndex gone = list->model()->index(RowOf(list, kGoneSerial));
    EXPECT_TRUE(list->model()
                    ->data(gone, Qt::AccessibleTextRole)
                    .toString()
                    .endsWith(lang::GetLangText("Down.StateOffline")))
        << list->model()->data(gone, Qt::AccessibleTextRole).toString().toStdString();

    const QRect tile = list->list()->visualRect(list->model()->index(RowOf(list, kLanSerial)));
    auto double_click_lan_camera = [&] {
        QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, tile.center());
        ASSERT_EQ(devices::g_selectedItem.load(), RowOf(list, kLanSerial));
        QTest::mouseDClick(list->list()->viewport(), Qt::LeftButton, {}, tile.center());
    };

    // Its activation asks for a new password, as a person types it; the
    // camera takes it first, then the account server.
    QTimer person;
    person.setInterval(20);
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CModifyPwdDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        person.stop();
        dialog->findChild<QLineEdit*>("newPasswordEdit")->setText(kNewCameraPassword);
        dialog->findChild<QLineEdit*>("passwordAgainEdit")->setText(kNewCameraPassword);
        QTest::mouseClick(dialog->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    person.start();
    QSignalSpy password_done(list, &devices::DeviceListPanel::FactoryPasswordDone);
    ASSERT_NO_FATAL_FAILURE(double_click_lan_camera());
    ASSERT_TRUE(QTest::qWaitFor([&] { return password_done.count() == 1; }, 30000));
    EXPECT_TRUE(password_done.at(0).at(0).toBool());
    EXPECT_TRUE(WaitForLog("nata", "p2p command 326"));
    EXPECT_EQ(sim.requests_of("PostMfyRemoteReq").size(), 1u);
    EXPECT_EQ(record_of(kLanSerial)->ViewUserPwd, kNewCameraPassword);
    // Tested again with the new password: reached over the LAN.
    EXPECT_TRUE(QTest::qWaitFor([&] { return record_of(kLanSerial)->State == 1; }, 30000))
        << record_of(kLanSerial)->State;

    // A double click on the LAN camera's tile opens it.
    QSignalSpy thumbnails(list, &devices::DeviceListPanel::ThumbnailLoaded);
    ASSERT_NO_FATAL_FAILURE(double_click_lan_camera());
    ExpectPicture(window, "nata");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return platform::ini::IniFile(DataFile("IpcInf.xin"))
                       .get_string(std::string(kUser) + ":" + kLanSerial, "IPC") == "1";
        },
        10000));
    // The camera behind the NAT opened the same way gets its thumbnail too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->open_idle(); }, 10000));
    list->SelectRow(RowOf(list, kNatSerial));
    list->OpenSelectedDevice();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return record_of(kLanSerial)->ThumbLoaded && record_of(kNatSerial)->ThumbLoaded; },
        30000))
        << thumbnails.count() << " thumbnails; " << record_of(kLanSerial)->ThumbnailPath << " "
        << std::filesystem::exists(record_of(kLanSerial)->ThumbnailPath) << " files "
        << FilesIn(Folder(), ".jpg").size();
    EXPECT_FALSE(record_of(kGoneSerial)->ThumbLoaded);

    QSignalSpy finished(&window, &MainWindow::closeFinished);
    window.close();
    ASSERT_TRUE(finished.wait(kCloseStopLimitMs * 2));
}

}  // namespace
}  // namespace corvane::shell
