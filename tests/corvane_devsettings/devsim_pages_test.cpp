// The settings pages through the real facade and video control (loaded by
// their ProgIDs, as the client does) against devsim on a LAN in network
// namespaces, with cloudsim beside the client: the pages read the device's
// information, LAN and time settings; applying the time and the LAN port
// sets exactly the records the pages built (devsim logs them byte for byte
// and answers the new time back); the rename reaches the account server.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "corvane/controls/png_button.h"
#include "corvane/devsettings/basic_page.h"
#include "corvane/devsettings/device_info_page.h"
#include "corvane/devsettings/lan_page.h"
#include "corvane/devsettings/settings_records.h"
#include "corvane/devsettings/time_page.h"
#include "corvane/live/live_panel.h"
#include "tests/corvane_devsettings/devsettings_fixture.h"
#include "tests/support/cloudsim.h"
#include "tests/support/network_lab.h"
#include "tests/support/thread_in_namespace.h"
#include "tests/support/wait.h"
#include "tools/netlab/lab.h"

namespace devsettings_test {
namespace {

using ds::MenuGroup;
using ds::PageSlot;

// The same serial and password go to devsim on its command line and into the device table row
// below, so the two sides agree only while both are taken from here.
constexpr const char* kSerial = "DSET00000001";
constexpr const char* kPassword = "dev-pw";

// Without CORVANE_BIN_DIR the program is looked for in the current directory, so Bin("devsim")
// gives "./devsim".
std::string Bin(const std::string& name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

// Writes two lowercase digits per byte, high half first, with no separators: the bytes 0xDF 0x07
// become "df07". The checks below search devsim's log for this exact form.
std::string Hex(const ds::Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// A log that does not exist yet reads as empty, so the wait below can poll it from the moment
// devsim is spawned.
std::string LogText(const std::string& path) {
    return std::filesystem::exists(path) ? test_support::read_text(path) : std::string();
}

// One connection serves all the steps, in order: device information, LAN, time, rename. The
// simulators, the globals and the table row must be in place before the container opens, and the
// container must be gone before the panel whose facade it uses.
TEST(DevsimPages, PagesReadAndSetTheDevicesSettings) {
    REQUIRE_NETWORK_LAB();
    test_support::TempDir dir;
    for (const char* folder : {"data", "config"})
        std::filesystem::create_directories(dir / folder);
    ::setenv("CORVANE_DATA_DIR", (dir / "data").c_str(), 1);
    ::setenv("CORVANE_CONFIG_DIR", (dir / "config").c_str(), 1);
    ::setenv("CORVANE_RESOURCE_DIR", (SourceDir() / "resources").c_str(), 1);
    corvane::lang::SetSkinDir(corvane::lang::kEnglishSkinDir);
    corvane::lang::SetLanguageFile(SourceDir() / "resources/Language/SimpEnglish.lang");
    platform::ui::RecordingNotifier notices;
    platform::ui::ScopedNotifier scoped(notices);

    std::string error;
    netlab::LabOptions options = netlab::LabOptions::lan(1);
    options.prefix = netlab::Lab::unique_prefix() + "ds";
    auto lab = netlab::Lab::up(options, &error);
    ASSERT_TRUE(lab) << error;
    const std::string log = (dir / "devsim.log").string();
    auto dev =
        lab->spawn("dev1",
                   {Bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
                    lab->value("DEV1_IP"), "--p2p", "--serial", kSerial, "--password", kPassword},
                   log);
    ASSERT_TRUE(dev);
    // The log line is the sign that devsim has reached its p2p start; spawning alone does not show
    // that.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return LogText(log).find("p2p port") != std::string::npos; }, 20000))
        << LogText(log);
    test_support::CloudsimOptions sim_options;
    // The account server shares the client's network namespace, where this thread goes before it
    // makes any request.
    sim_options.netns = lab->netns("client");
    test_support::Cloudsim sim(sim_options);
    ASSERT_TRUE(sim.ok()) << sim.error();

    // No login runs in this test, so the account state is set by hand, with the account address
    // pointing at cloudsim.
    corvane::app::g_cloudLogin = 1;
    corvane::app::g_cloudOnline = 1;
    corvane::app::g_demoAccount = 0;
    corvane::app::g_accountUser = corvane::app::g_accountUser2 = "user1";
    corvane::app::g_accountPwd2 = "Pass1234";
    corvane::app::g_accountUrl2 = sim.account_url();
    auto& table = corvane::account::g_remoteInfos;
    table.set_count(1);
    corvane::account::RemoteInfo& r = *table.at(0);
    // Assigning a fresh record first clears whatever an earlier use of the row left, so only the
    // fields set below differ from the defaults.
    r = corvane::account::RemoteInfo();
    r.SN = kSerial;
    r.RemoteID = "1001";  // cloudsim's first device of user1
    r.RemoteName = "porch";
    r.ViewUser = "admin";
    r.ViewUserPwd = kPassword;
    r.Kind = corvane::account::kKindOnLan;
    r.State = 1;
    r.ChannelCount = 1;

    // Entered before the panel is built, because on Linux a new thread inherits the network
    // namespace of the thread that creates it.
    test_support::ThreadInNamespace client(lab->netns("client"));
    ASSERT_TRUE(client.entered());
    {
        corvane::live::LivePanel panel(nullptr);
        ASSERT_TRUE(panel.facade()) << panel.error();
        ds::DeviceSettingsOptions open;
        corvane::live::FacadeControl* facade = panel.facade();
        // The lambda keeps a plain pointer into the panel, so the panel has to outlive the
        // container.
        open.facade = [facade] { return facade; };
        QPointer<ds::DeviceSettingsDialog> d = ds::OpenDeviceSettings(nullptr, 0, open);
        ASSERT_TRUE(d);
        ASSERT_TRUE(WaitFor([&] { return d->connected() || !d; }, 30000)) << LogText(log);
        ASSERT_TRUE(d) << "the settings connection failed";

        // The device's own information.
        auto* info = static_cast<ds::DeviceInfoPage*>(d->page(PageSlot::kDeviceInfo));
        ASSERT_TRUE(
            WaitFor([&] { return !info->value(ds::kPlatformId)->text().isEmpty(); }, 20000));
        EXPECT_EQ(info->value(ds::kPlatformId)->text(), "devsim");
        EXPECT_EQ(info->value(ds::kSerial)->text(), kSerial);
        EXPECT_EQ(info->value(ds::kMac)->text(), "00:11:22:33:44:00");
        EXPECT_EQ(info->value(ds::kDeviceType)->text(), "Dvr");

        // LAN: read, port changed, applied.
        d->OpenGroup(MenuGroup::kNetwork);
        auto* lan = static_cast<ds::LanSettingsPage*>(d->page(PageSlot::kLan));
        ASSERT_TRUE(WaitFor([&] { return lan->fetched(); }, 20000));
        EXPECT_EQ(lan->address(ds::kIp)->text(), "192.168.77.101");
        EXPECT_EQ(lan->port()->text(), "80");
        lan->port()->setText("8081");
        // The expected record is written out by hand instead of being taken from the page, so a
        // changed address or type fails the comparison as well as a wrong port.
        ds::NetSettings net;
        net.ip_type = 1;
        net.dns_type = 1;
        net.addresses = {"192.168.77.101", "255.255.255.0", "192.168.77.1", "192.168.77.1",
                         "0.0.0.0"};
        net.http_port = 8081;
        // The spy is attached before the click, so a signal sent during the click itself is
        // counted too.
        QSignalSpy lan_applied(lan, &ds::LanSettingsPage::Applied);
        lan->apply_button()->click();
        ASSERT_TRUE(WaitFor([&] { return lan_applied.count() == 1; }, 20000));
        EXPECT_EQ(lan_applied.at(0).at(0).toInt(), 0);
        // The closing newline makes the match cover the whole record: a longer one that merely
        // starts with these digits is not accepted.
        EXPECT_NE(LogText(log).find("p2p set 517 " + Hex(*ds::EncodeNetInfo(net)) + "\n"),
                  std::string::npos)
            << LogText(log);

        // Time: read, set by hand to a typed moment, applied, read back.
        d->OpenGroup(MenuGroup::kSystem);
        d->ShowSlot(PageSlot::kTime);
        auto* time = static_cast<ds::TimeSettingsPage*>(d->page(PageSlot::kTime));
        ASSERT_TRUE(WaitFor([&] { return time->fetched(); }, 20000));
        EXPECT_EQ(time->mode()->currentIndex(), 1) << "devsim takes its time from a server";
        EXPECT_EQ(time->server()->text(), "pool.ntp.org");
        time->mode()->setCurrentIndex(0);
        // Changing the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so the test emits it itself.
        emit time->mode()->activated(0);
        time->use_pc_time()->setChecked(false);
        time->typed_time()->setText("2015-06-07 08:09:10");
        // Collected before the click for comparison with what devsim logs. The typed moment is
        // fixed, so the time that passes between the two does not alter the date and time in the
        // record.
        const std::optional<ds::TimeSettings> expected = time->Collect();
        ASSERT_TRUE(expected);
        const ds::Bytes record = *ds::EncodeTimeInfo(*expected);
        // Checks the encoding apart from the page: 2015 is 0x07DF, stored low byte first as DF 07,
        // then month 6, day 7, 08:09:10 and a zero byte.
        EXPECT_EQ(ds::Bytes(record.begin() + 16, record.begin() + 24),
                  (ds::Bytes{0xDF, 0x07, 6, 7, 8, 9, 10, 0}));
        QSignalSpy time_applied(time, &ds::TimeSettingsPage::Applied);
        time->apply_button()->click();
        ASSERT_TRUE(WaitFor([&] { return time_applied.count() == 1; }, 20000));
        EXPECT_EQ(time_applied.at(0).at(0).toInt(), 0);
        EXPECT_NE(LogText(log).find("p2p set 520 " + Hex(record) + "\n"), std::string::npos)
            << LogText(log);
        // Filled by the callback through a reference, so it must stay alive until the wait below
        // has seen it.
        std::optional<platform::ini::IniDocument> back;
        ASSERT_TRUE(d->context().Fetch(ds::ExchangeFile::kTimeInfo, 0,
                                       [&](const ds::ReadOutcome& o) { back = o.doc; }));
        ASSERT_TRUE(WaitFor([&] { return back.has_value(); }, 20000));
        EXPECT_EQ(back->get("SetTime", "year"), "2015");
        EXPECT_EQ(back->get("SetTime", "mon"), "6");
        // The file's mode is not the combo box index: choosing index 0 on the page reads back as
        // 2.
        EXPECT_EQ(back->get("KVTimeInfo", "timeMode"), "2");

        // Rename: the account server hears it.
        d->ShowSlot(PageSlot::kBasicSettings);
        auto* basic = static_cast<ds::BasicSettingsPage*>(d->page(PageSlot::kBasicSettings));
        basic->name_edit()->setText("gate");
        QSignalSpy finished(basic, &ds::BasicSettingsPage::Finished);
        basic->rename_button()->click();
        ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }, 20000));
        EXPECT_EQ(finished.at(0).at(0).toString(), "SetDev.Msg");
        const auto renames = sim.requests_of("PostMfyRemoteReq");
        // Exactly one request proves the rename was not sent twice, and stopping here on any other
        // count keeps renames[0] valid.
        ASSERT_EQ(renames.size(), 1u);
        EXPECT_NE(renames[0].body.find("<RemoteName>gate</RemoteName>"), std::string::npos);

        d->done(0);
        // The container deletes itself some time after done, and WaitFor delivers that deferred
        // deletion. Only when the pointer is null may the sessions be stopped and the panel
        // destroyed.
        ASSERT_TRUE(WaitFor([&] { return !d; }, 30000));
        bool stopped = false;
        panel.StopAllSessions([&] { stopped = true; });
        ASSERT_TRUE(WaitFor([&] { return stopped; }, 10000));
    }
    // The table and the language are global and outlive the test, so they are put back for
    // whatever runs next in this process.
    table.set_count(-1);
    corvane::lang::SetLanguageFile({});
}

}  // namespace
}  // namespace devsettings_test
