// The cloud storage and push subscription pages against cloudsim on
// loopback: the bodies they post (byte for byte, values escaped), the answer
// they keep, and replies that come too late or without a Result.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "corvane/controls/accessible_names.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/cloud_storage_page.h"
#include "corvane/devsettings/push_subscription_page.h"
#include "tests/corvane_devsettings_pages/page_fixture.h"
#include "tests/support/cloudsim.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/files.h"
#include "tests/support/strict.h"

namespace pages_test {
namespace {

constexpr const char* kDeclaration = "<?xml   version='1.0' encoding=\"gb2312\"?>";
// The account whose name holds every character XML escapes.
constexpr const char* kTrickyUser = "a&b<c>\"d'";
constexpr const char* kTrickyEscaped = "a&amp;b&lt;c&gt;&quot;d&apos;";

class AccountPages : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        corvane::app::g_requestUrl = corvane::app::g_accountUrl = corvane::app::g_serverUrl =
            sim_.account_url();
        corvane::app::g_userName = "user1";
        ds::g_accountReplyWaitMs = 3000;
    }
    void TearDown() override {
        ds::g_accountReplyWaitMs = ds::kAccountReplyWaitMs;
        PageTest::TearDown();
    }
    // Points the pages at device `sn` of the table.
    void UseDevice(const std::string& sn, const std::string& is_open,
                   const std::string& type = "2") {
        corvane::account::RemoteInfo& r = *corvane::account::g_remoteInfos.at(0);
        r.SN = sn;
        r.IsOpen = is_open;
        r.ServerTypeID = type;
        context_->Close();
        context_ = std::make_unique<ds::SettingsContext>(host_.get(), *ds::SettingsDeviceOf(0),
                                                         [this] { return facade_.get(); });
    }
    std::string LastBody(std::string_view msg_type) {
        const auto requests = sim_.requests_of(msg_type);
        return requests.empty() ? std::string() : requests.back().body;
    }

    test_support::Cloudsim sim_;
};

class PushPage : public AccountPages {
protected:
    // A page whose opening request has been answered.
    ds::PushSubscriptionPage* Open() {
        auto* page = new ds::PushSubscriptionPage(*context_, host_.get());
        EXPECT_TRUE(WaitFor([&] { return !page->reply_wait().busy(); }));
        return page;
    }
    bool Click(ds::PushSubscriptionPage* page) {
        bool shown = false;
        auto c = QObject::connect(page, &ds::PushSubscriptionPage::StateShown,
                                  [&](bool) { shown = true; });
        page->check_box()->click();
        EXPECT_TRUE(WaitFor([&] { return shown; }, 8000));
        QObject::disconnect(c);
        return page->check_box()->isChecked();
    }
};

TEST_F(PushPage, OpensWithTheServersStateAndKeepsAConfirmedChange) {
    UseDevice("SN0001", "1");
    auto* page = Open();
    EXPECT_TRUE(page->check_box()->isChecked());  // user1 receives SN0001's messages
    EXPECT_EQ(LastBody("ClientGetPushInfo"),
              std::string(kDeclaration) +
                  "<SPPacket><MsgType>ClientGetPushInfo</MsgType><Version>1.0.1</Version>"
                  "<UserOwer>user1</UserOwer><KVID>SN0001</KVID></SPPacket>");
    EXPECT_FALSE(Click(page));
    EXPECT_EQ(notices_.last().text, Text("DOWN.SETSUCCSE"));
    EXPECT_EQ(LastBody("ClientSetPushInfo"),
              std::string(kDeclaration) +
                  "<SPPacket><MsgType>ClientSetPushInfo</MsgType><Version>1.0.1</Version>"
                  "<UserOwer>user1</UserOwer><KVID>SN0001</KVID><Type>0</Type></SPPacket>");
    // The server keeps it: a new opening shows it cleared.
    auto* again = Open();
    EXPECT_FALSE(again->check_box()->isChecked());
    host_->show();
    EXPECT_TRUE(corvane::controls::ControlsWithoutNames(again).isEmpty())
        << corvane::controls::ControlsWithoutNames(again).join(',').toStdString();
}

TEST_F(PushPage, TheUserNameGoesEscaped) {
    corvane::app::g_userName = kTrickyUser;
    UseDevice("SN0002", "0");
    auto* page = Open();
    EXPECT_FALSE(page->check_box()->isChecked());
    EXPECT_TRUE(Click(page));
    EXPECT_EQ(LastBody("ClientSetPushInfo"),
              std::string(kDeclaration) +
                  "<SPPacket><MsgType>ClientSetPushInfo</MsgType><Version>1.0.1</Version>"
                  "<UserOwer>" +
                  kTrickyEscaped + "</UserOwer><KVID>SN0002</KVID><Type>1</Type></SPPacket>");
}

TEST_F(PushPage, FailuresPutTheBoxBack) {
    UseDevice("NVR0040", "1");
    auto* page = Open();
    ASSERT_FALSE(page->check_box()->isChecked());
    for (const char* mode : {"no-result", "http500", "malformed", "empty", "cut"}) {
        ASSERT_TRUE(sim_.set_fault("ClientSetPushInfo", mode, 0, 1)) << mode;
        EXPECT_FALSE(Click(page)) << mode;
        EXPECT_EQ(notices_.last().text, Text("DOWN.SETFAILED")) << mode;
    }
    // And a refusal by the server (an unknown account).
    corvane::app::g_userName = "nobody";
    EXPECT_FALSE(Click(page));
}

TEST_F(PushPage, AReplyPastTheWaitDoesNotOverwriteTheNextOne) {
    UseDevice("NVR0040", "1");
    auto* page = Open();
    ASSERT_FALSE(page->check_box()->isChecked());
    ds::g_accountReplyWaitMs = 300;
    page->reply_wait().set_wait_ms(300);
    // The first click's reply (a success) comes after the wait: undone.
    ASSERT_TRUE(sim_.set_fault("ClientSetPushInfo", "delay", 1500, 1));
    EXPECT_FALSE(Click(page));
    EXPECT_EQ(notices_.last().text, Text("DOWN.SETFAILED"));
    // The next click gets an answer without a Result at once.
    ASSERT_TRUE(sim_.set_fault("ClientSetPushInfo", "no-result", 0, 1));
    page->reply_wait().set_wait_ms(3000);
    EXPECT_FALSE(Click(page));
    // Once the late reply has been served it has changed nothing.
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto r = sim_.requests_of("ClientSetPushInfo");
            return r.size() == 2 && r[0].server_us != 0;
        },
        8000));
    QTest::qWait(200);
    EXPECT_FALSE(page->check_box()->isChecked());
    const std::string file = test_support::read_text(data() / "SetPushInfo.xsf");
    EXPECT_EQ(file.find("<Result>"), std::string::npos) << file;
    EXPECT_TRUE(WaitFor([&] { return page->reply_wait().retired() == 0; }, 8000));
}

TEST_F(PushPage, TheDemoAccountCannotChangeIt) {
    corvane::app::g_demoAccount = 1;
    UseDevice("SN0001", "1");
    auto* page = Open();
    EXPECT_FALSE(page->check_box()->isEnabled());
    page->OnClicked(false);
    QTest::qWait(50);
    EXPECT_TRUE(sim_.requests_of("ClientSetPushInfo").empty());
}

class StoragePage : public AccountPages {
protected:
    void SetUp() override {
        AccountPages::SetUp();
        // The storage states came with the sign-in: the device's are its.
        corvane::account::g_storageStates.set_count(0);
    }
    void TearDown() override {
        corvane::account::g_storageStates.set_count(-1);
        AccountPages::TearDown();
    }
    void WriteServices(int count) {
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket><MsgType>GetStorageServicesRsp"
            "</MsgType>";
        for (int i = 1; i <= count; ++i)
            xml += "<Services ServerName=\"Plan " + std::to_string(i) + "\" ServerTypeID=\"" +
                   std::to_string(i) + "\" ServerDetials=\"Kept " + std::to_string(i) +
                   " days &amp; more\"/>";
        xml += "</SPPacket>";
        test_support::write_text(data() / "PlatServices.xsf", xml);
    }
    QString Apply(ds::CloudStoragePage* page) {
        QString key = QStringLiteral("none");
        auto c = QObject::connect(page, &ds::CloudStoragePage::ApplyDone,
                                  [&](const QString& k) { key = k; });
        page->ApplyForStorage();
        EXPECT_TRUE(WaitFor([&] { return key != QStringLiteral("none"); }, 8000));
        QObject::disconnect(c);
        return key;
    }
};

TEST_F(StoragePage, RowsFollowTheServicesAndTheDevicesState) {
    struct Case {
        int services;
        bool row2, row3;
        int frame_height;
    };
    for (const Case& c : {Case{1, false, false, 100}, Case{2, true, false, 225},
                          Case{3, true, true, 350}, Case{4, false, false, 100}}) {
        WriteServices(c.services);
        UseDevice("SN0001", "1", "2");
        ds::CloudStoragePage page(*context_, nullptr);
        EXPECT_EQ(page.row(0).caption->text().toStdString(), "Plan 1");
        EXPECT_EQ(page.row(0).details->toPlainText().toStdString(), "Kept 1 days & more");
        EXPECT_EQ(page.row(1).caption->isVisibleTo(&page), c.row2) << c.services;
        EXPECT_EQ(page.row(2).caption->isVisibleTo(&page), c.row3) << c.services;
        EXPECT_EQ(page.frame()->height(), c.frame_height) << c.services;
        // The device's service is type 2 and open: only row 2 says so.
        EXPECT_FALSE(page.row(0).opened);
        EXPECT_EQ(page.row(1).opened, c.services >= 2);
    }
}

// A storage service's name from the server is shown as typed: markup in it
// opens nothing.
TEST_F(StoragePage, MarkupInAServiceNameOpensNothing) {
    test_support::TempDir dir;
    test_support::FifoTrap trap(dir / "trap");
    const std::string markup = "<img src='" + trap.path().string() + "'>";
    test_support::write_text(
        data() / "PlatServices.xsf",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket><MsgType>GetStorageServicesRsp"
        "</MsgType><Services ServerName=\"&lt;img src='" +
            trap.path().string() + "'&gt;\" ServerTypeID=\"1\" ServerDetials=\"" + "&lt;img src='" +
            trap.path().string() + "'&gt;\"/></SPPacket>");
    UseDevice("SN0001", "1", "2");
    auto* page = new ds::CloudStoragePage(*context_, host_.get());
    host_->show();
    EXPECT_EQ(page->row(0).caption->text().toStdString(), markup);
    page->grab();
    EXPECT_FALSE(trap.sprung());
}

TEST_F(StoragePage, AppliesForTheDeviceWithItsValuesEscaped) {
    WriteServices(2);
    UseDevice("SN0002", "0", "2");
    auto* page = new ds::CloudStoragePage(*context_, host_.get());
    EXPECT_EQ(Apply(page).toStdString(), "DOWN.OPENSERVER");
    EXPECT_EQ(LastBody("SetStorageServices"),
              std::string(kDeclaration) +
                  "<SPPacket><MsgType>SetStorageServices</MsgType><Version>1.0.1</Version>"
                  "<UserToken>user1</UserToken><RemoteID>SN0002</RemoteID>"
                  "<ServerTypeID>2</ServerTypeID></SPPacket>");
    // An account without the device is refused; its name goes escaped.
    corvane::app::g_userName = kTrickyUser;
    EXPECT_EQ(Apply(page).toStdString(), "DOWN.OPENFAILED");
    EXPECT_NE(LastBody("SetStorageServices")
                  .find(std::string("<UserToken>") + kTrickyEscaped + "</UserToken>"),
              std::string::npos);
    // No Result: nothing shown; no reply in time: failure.
    corvane::app::g_userName = "user1";
    ASSERT_TRUE(sim_.set_fault("SetStorageServices", "no-result", 0, 1));
    EXPECT_EQ(Apply(page).toStdString(), "");
    ASSERT_TRUE(sim_.set_fault("SetStorageServices", "http500", 0, 1));
    EXPECT_EQ(Apply(page).toStdString(), "DOWN.OPENFAILED");
}

// The device list loaded again while the page is open, another device now
// in the page's record: applying asks for nothing, never for that device.
TEST_F(StoragePage, AfterAReloadItAppliesForNoOtherDevice) {
    WriteServices(1);
    UseDevice("SN0002", "0", "2");
    auto* page = new ds::CloudStoragePage(*context_, host_.get());
    corvane::account::g_remoteInfos.at(0)->SN = "SN0003";
    page->ApplyForStorage();
    EXPECT_TRUE(page->row(0).state->isEnabled()) << "a request started";
}

TEST_F(StoragePage, AnOpenedDeviceSendsNothingAndTheDemoCannotPress) {
    WriteServices(1);
    UseDevice("SN0001", "1", "1");
    auto* page = new ds::CloudStoragePage(*context_, host_.get());
    EXPECT_TRUE(page->row(0).opened);
    page->ApplyForStorage();
    QTest::qWait(50);
    EXPECT_TRUE(sim_.requests_of("SetStorageServices").empty());
    host_->show();
    EXPECT_TRUE(corvane::controls::ControlsWithoutNames(page).isEmpty())
        << corvane::controls::ControlsWithoutNames(page).join(',').toStdString();
    corvane::app::g_demoAccount = 1;
    auto* demo = new ds::CloudStoragePage(*context_, host_.get());
    EXPECT_FALSE(demo->row(0).state->isEnabled());
}

}  // namespace
}  // namespace pages_test
