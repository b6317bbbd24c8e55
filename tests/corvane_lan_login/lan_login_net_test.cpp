// The LAN as the client's person meets it, in network namespaces: devsim
// devices answer the search of the login dialog, the local login's device
// list shows them, and the settings page's LAN list is filled from them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devices/local_list_worker.h"
#include "corvane/lan/lan_search.h"
#include "corvane/lang/lang_table.h"
#include "corvane/settings/system_settings_page.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/wait_box.h"
#include "platform/base/net.h"
#include "platform/ui/notify.h"
#include "tests/support/files.h"
#include "tests/support/network_lab.h"
#include "tests/support/thread_in_namespace.h"
#include "tests/support/thread_refusal.h"
#include "tests/support/wait.h"

namespace {

namespace app = corvane::app;
namespace net = platform::net;

// Devices of the lab: two behind dev1, one on dev2.
struct LabDevice {
    const char* host;
    const char* serial;
    const char* name;
};
const LabDevice kDevices[] = {
    {"dev1", "LLA000000001", "Gate"},
    {"dev1", "LLA000000001-1", "Gate"},  // devsim numbers the second one itself
    {"dev2", "LLB000000001", "Yard"},
};

std::string Bin(const std::string& name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

class LanLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NETWORK_LAB();
        for (const char* folder : {"data", "config"})
            std::filesystem::create_directories(dir_ / folder);
        ::setenv("CORVANE_DATA_DIR", (dir_ / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_ / "config").c_str(), 1);
        previous_ = platform::ui::set_notifier(&notices_);

        std::string error;
        netlab::LabOptions options = netlab::LabOptions::lan(2);
        options.prefix = netlab::Lab::unique_prefix() + "ll";
        lab_ = netlab::Lab::up(options, &error);
        ASSERT_TRUE(lab_) << error;
        Spawn("dev1", "LLA000000001", "Gate", 2);
        Spawn("dev2", "LLB000000001", "Yard", 1);

        corvane::config::ClientSettings settings = corvane::config::ClientSettings::defaults();
        settings.lan_broadcast = lab_->value("LAN_BROADCAST");
        settings.device_password = "lan-pw";
        corvane::config::set_settings(settings);
        app::g_remoteInfoBusy = 0;
        app::g_demoAccount = 0;
        corvane::account::g_remoteInfos.set_count(-1);
        corvane::account::g_lanRemoteInfos.set_count(-1);
    }
    void TearDown() override {
        corvane::devices::JoinLocalListWorker();
        // The login's wait box outlives its dialog; it goes with the test.
        corvane::shell::EndPostedWaitBoxes();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::ui::set_notifier(previous_);
        corvane::config::set_settings(corvane::config::ClientSettings::defaults());
    }

    void Spawn(const char* host, const char* serial, const char* name, int devices) {
        const std::string log = (dir_ / (std::string(host) + ".log")).string();
        auto process =
            lab_->spawn(host,
                        {Bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
                         lab_->value(std::string(host) == "dev1" ? "DEV1_IP" : "DEV2_IP"),
                         "--serial", serial, "--name", name, "--devices", std::to_string(devices)},
                        log);
        ASSERT_TRUE(process);
        ASSERT_TRUE(test_support::wait_until(
            [&] {
                return std::filesystem::exists(log) &&
                       test_support::read_text(log).find("discovery port") != std::string::npos;
            },
            15000))
            << log;
        processes_.push_back(std::move(process));
    }

    std::string LocalList() const {
        const auto file = dir_ / "data" / "unrduan.xsf";
        return std::filesystem::exists(file) ? test_support::read_text(file) : std::string();
    }

    test_support::TempDir dir_;
    std::unique_ptr<netlab::Lab> lab_;
    std::vector<std::unique_ptr<netlab::Process>> processes_;
    platform::ui::RecordingNotifier notices_;
    platform::ui::Notifier* previous_ = nullptr;
};

TEST_F(LanLoginTest, TheLocalLoginListsTheLansDevicesAndTheDeviceListShowsThem) {
    test_support::ThreadInNamespace client(lab_->netns("client"));
    ASSERT_TRUE(client.entered());
    {
        corvane::shell::LoginDialog dialog;
        dialog.show();
        // The dialog's own search started when it opened and writes the list.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !corvane::devices::LocalListWorkerRunning(); }, 15000));
        for (const LabDevice& d : kDevices)
            EXPECT_NE(LocalList().find(d.serial), std::string::npos) << d.serial;

        // Both fields empty: the local login, which ends with a fresh list.
        std::filesystem::remove(dir_ / "data" / "unrduan.xsf");
        QTest::mouseClick(dialog.findChild<QPushButton*>("localLoginButton"), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << "it waits for the search";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 15000));
        EXPECT_TRUE(dialog.logged_in());
        EXPECT_EQ(app::g_cloudMode, 0);
        for (const LabDevice& d : kDevices)
            EXPECT_NE(LocalList().find(d.serial), std::string::npos) << d.serial;
    }
    app::copy_account_values();
    ASSERT_EQ(app::g_cloudLogin, 0);

    corvane::devices::DeviceListPanelOptions options;
    options.tester = [](const corvane::devices::ProbeTarget&) { return 2; };
    options.probe_threads = 2;
    corvane::devices::DeviceListPanel panel(nullptr, std::move(options));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.loaded() && panel.tests_idle(); }, 15000));
    std::vector<std::string> listed;
    for (const auto& d : panel.ListedDevices())
        listed.push_back(d.sn.toStdString());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"LLA000000001", "LLA000000001-1", "LLB000000001"}));
    // A local login reaches every device on the LAN with the default login.
    for (int i = 0; i < corvane::account::g_remoteInfos.count(); ++i) {
        const corvane::account::RemoteInfo* r = corvane::account::g_remoteInfos.at(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ViewUserPwd, "lan-pw") << r->SN;
        if (r->SN == "LLB000000001") {
            EXPECT_EQ(r->DomainInfo, lab_->value("DEV2_IP"));
            EXPECT_EQ(r->RemoteName, "Yard");
        }
    }
}

// The LAN search refused its thread (when the login dialog opened, or at
// the local login) is asked for again when the device list loads: the list
// then has the LAN's address of each device found, after a cloud login as
// after a local one.
TEST_F(LanLoginTest, TheDeviceListAsksAgainForTheSearchThatWasRefusedItsThread) {
    REQUIRE_THREAD_REFUSAL();
    test_support::ThreadInNamespace client(lab_->netns("client"));
    ASSERT_TRUE(client.entered());
    // The account knows the device on dev2, without an address.
    test_support::write_text(dir_ / "data" / "rduan.xsf",
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket>"
                             "<Remote RemoteID=\"7\" RemoteName=\"Yard\" SN=\"LLB000000001\" "
                             "ViewUser=\"admin\" ViewUserPwd=\"p\" DevNum=\"1\"/></SPPacket>");
    for (const bool cloud : {true, false}) {
        SCOPED_TRACE(cloud ? "cloud login" : "local login");
        std::filesystem::remove(dir_ / "data" / "unrduan.xsf");
        {
            test_support::ThreadRefusal refusal;
            ASSERT_TRUE(refusal.active()) << refusal.error();
            EXPECT_FALSE(corvane::devices::StartLocalListWorker(""));
        }
        EXPECT_FALSE(corvane::devices::LocalListWorkerRunning());
        app::g_cloudLogin = cloud ? 1 : 0;
        app::g_accountUser.clear();
        corvane::devices::DeviceListPanelOptions options;
        options.tester = [](const corvane::devices::ProbeTarget&) { return 2; };
        options.probe_threads = 2;
        // However long a busy machine's search takes, the load waits for it.
        options.list_retries = 200;
        corvane::devices::DeviceListPanel panel(nullptr, std::move(options));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.loaded() && panel.tests_idle(); }, 60000));
        const corvane::account::RemoteInfo* yard = nullptr;
        for (int i = 0; i < corvane::account::g_remoteInfos.count(); ++i)
            if (corvane::account::g_remoteInfos.at(i)->SN == "LLB000000001")
                yard = corvane::account::g_remoteInfos.at(i);
        ASSERT_NE(yard, nullptr);
        EXPECT_EQ(yard->DomainInfo, lab_->value("DEV2_IP"));
        EXPECT_EQ(yard->Kind, corvane::account::kKindOnLan);
    }
}

// After a local sign-in whose search was refused its thread, the list is
// refused its threads too while it loads: no list came, which is said (not
// shown as a LAN without devices), and the LAN is searched again by itself
// until the devices are listed once threads are given.
TEST_F(LanLoginTest, ALocalListRefusedItsThreadsIsSaidAndComesOnceThreadsAreGiven) {
    REQUIRE_THREAD_REFUSAL();
    test_support::ThreadInNamespace client(lab_->netns("client"));
    ASSERT_TRUE(client.entered());
    std::filesystem::remove(dir_ / "data" / "unrduan.xsf");
    app::g_cloudLogin = 0;
    app::g_cloudOnline = 0;
    app::g_accountUser.clear();
    corvane::devices::DeviceListPanelOptions options;
    options.tester = [](const corvane::devices::ProbeTarget&) { return 2; };
    options.probe_threads = 2;
    options.load_at_start = false;
    corvane::devices::DeviceListPanel panel(nullptr, std::move(options));
    QSignalSpy failed(&panel, &corvane::devices::DeviceListPanel::ListLoadFailed);
    const size_t notices = notices_.count();
    {
        test_support::ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        EXPECT_FALSE(corvane::devices::StartLocalListWorker(""));
        panel.LoadDeviceList();
        ASSERT_TRUE(QTest::qWaitFor([&] { return notices_.count() > notices; }, 30000));
    }
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("Down.ListNotLoaded"));
    EXPECT_FALSE(panel.loaded());
    EXPECT_TRUE(panel.LastLoadFailed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.loaded() && panel.tests_idle(); }, 60000));
    std::vector<std::string> listed;
    for (const auto& d : panel.ListedDevices())
        listed.push_back(d.sn.toStdString());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"LLA000000001", "LLA000000001-1", "LLB000000001"}));
    EXPECT_FALSE(panel.LastLoadFailed());
    EXPECT_EQ(notices_.count(), notices + 1) << "said once";
}

TEST_F(LanLoginTest, TheSettingsPageListsTheLanAndAClickedRowFillsTheForm) {
    test_support::ThreadInNamespace client(lab_->netns("client"));
    ASSERT_TRUE(client.entered());
    app::g_cloudOnline = 1;
    corvane::settings::SystemSettingsPage page(nullptr);
    page.resize(1280, 720);
    page.show();
    page.ShowDeviceTab();
    // Until the search ends (it cannot before this thread serves its
    // events), the count's place says that it searches.
    auto* count = page.findChild<QLabel*>("lanDeviceCount");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(page.search_running());
    EXPECT_EQ(count->text().toStdString(), corvane::lang::GetLangTextUtf8("SetAll.Searching"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.search_running(); }, 15000));
    QTreeWidget* list = page.lan_list();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    int yard = -1;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(item->text(3), QStringLiteral("Y"));
        if (item->text(2) == QStringLiteral("LLB000000001")) {
            yard = row;
            EXPECT_EQ(item->text(0), QStringLiteral("Yard"));
            EXPECT_EQ(item->text(1).toStdString(), lab_->value("DEV2_IP"));
        }
    }
    ASSERT_GE(yard, 0);
    EXPECT_EQ(count->text().toStdString(), corvane::lang::GetLangTextUtf8("LeftFrame.WEWtotal") +
                                               "3" +
                                               corvane::lang::GetLangTextUtf8("LeftFrame.WEWdata"));

    // A person clicks the row: the form takes that device.
    const QRect row_rect = list->visualItemRect(list->topLevelItem(yard));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row_rect.center());
    EXPECT_EQ(page.name_box()->text(), QStringLiteral("Yard"));
    EXPECT_EQ(page.sn_box()->text(), QStringLiteral("LLB000000001"));
    EXPECT_EQ(page.password_box()->text(), QStringLiteral("lan-pw"));

    // A devsim device gone quiet disappears at the next search.
    processes_.back().reset();
    page.findChild<QPushButton*>("refreshLanButton")->click();
    EXPECT_TRUE(page.search_running());
    EXPECT_EQ(count->text().toStdString(), corvane::lang::GetLangTextUtf8("SetAll.Searching"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.search_running(); }, 15000));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(count->text().toStdString(), corvane::lang::GetLangTextUtf8("LeftFrame.WEWtotal") +
                                               "2" +
                                               corvane::lang::GetLangTextUtf8("LeftFrame.WEWdata"));
    app::g_cloudOnline = 0;
}

// A network that never goes quiet keeps a search running to its bound; its
// owner's going cancels it long before.
TEST_F(LanLoginTest, ACancelledSearchEndsWhileTheNetworkKeepsTalking) {
    std::atomic<bool> stop_talking{false};
    std::atomic<bool> cancel{false};
    std::atomic<bool> running{false};
    std::atomic<bool> ended{false};
    std::vector<CtpSearchRecord> found;
    std::thread talker;
    std::thread search;
    ASSERT_TRUE(netlab::run_in_netns(lab_->netns("client"), [&] {
        talker = std::thread([&] {
            net::Socket s = net::udp_socket();
            const char reply[] = "REPLY CTP/1.0\r\n-sn CHATTY000001\r\n-ip 127.0.0.1\r\n\r\n";
            while (!stop_talking) {
                net::send_to(s, reply, sizeof reply - 1,
                             {net::kLoopback, corvane::lan::kLanSearchPort});
                net::poll_readable(s.fd(), 50);  // a pause without a sleep call
            }
        });
        search = std::thread([&] {
            corvane::lan::LanSearchOptions options;
            options.broadcast = "127.0.0.1";
            options.max_ms = 60000;
            options.cancel = &cancel;
            options.observer = [&](bool on) { running = on; };
            corvane::lan::LanSearchDevices("", &found, options);
            ended = true;
        });
    }));
    EXPECT_TRUE(test_support::wait_until([&] { return running.load(); }, 5000));
    // Talking for longer than a quiet second: the search goes on.
    EXPECT_FALSE(
        test_support::wait_until([&] { return ended.load(); }, 2 * corvane::lan::kLanQuietMs));
    cancel = true;
    EXPECT_TRUE(test_support::wait_until([&] { return ended.load(); }, 5000));
    stop_talking = true;
    cancel = true;
    search.join();
    talker.join();
}

}  // namespace
