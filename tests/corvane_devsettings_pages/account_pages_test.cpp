// The cloud storage and push subscription pages against cloudsim on
// loopback: the bodies they post (byte for byte, values escaped), the answer
// they keep, replies that take their time or have no Result, and the page
// held while its request is out, in its container too.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

#include "corvane/controls/accessible_names.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/cloud_storage_page.h"
#include "corvane/devsettings/device_settings_dialog.h"
#include "corvane/devsettings/open_device_settings.h"
#include "corvane/devsettings/push_subscription_page.h"
#include "corvane/shell/wait_box.h"
#include "tests/corvane_devsettings_pages/page_fixture.h"
#include "tests/support/cloudsim.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/files.h"
#include "tests/support/strict.h"
#include "tests/support/text_fits.h"
#include "tests/support/thread_refusal.h"

namespace pages_test {
namespace {

constexpr const char* kDeclaration = "<?xml   version='1.0' encoding=\"gb2312\"?>";
// The account whose name holds every character XML escapes.
constexpr const char* kTrickyUser = "a&b<c>\"d'";
constexpr const char* kTrickyEscaped = "a&amp;b&lt;c&gt;&quot;d&apos;";

bool WaitBoxShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<corvane::shell::CDlgWait*>(w) && w->isVisible()) return true;
    return false;
}

class AccountPages : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        corvane::app::g_requestUrl = corvane::app::g_accountUrl = corvane::app::g_serverUrl =
            sim_.account_url();
        corvane::app::g_userName = "user1";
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

// A refusal puts the box back; a change whose answer did not come or does
// not say is said as such, and the box then shows what the server holds
// (the server made the change when its answer was cut or malformed).
TEST_F(PushPage, AChangeShowsTheServersOutcome) {
    UseDevice("NVR0040", "1");
    auto* page = Open();
    ASSERT_FALSE(page->check_box()->isChecked());
    struct Case {
        const char* mode;
        const char* said;
    };
    for (const Case& c :
         {Case{"no-result", "DOWN.SETUNCONFIRMED"}, Case{"http500", "DOWN.SETUNCONFIRMED"},
          Case{"malformed", "DOWN.SETUNCONFIRMED"}, Case{"empty", "DOWN.SETUNCONFIRMED"},
          Case{"cut", "DOWN.SETUNCONFIRMED"}, Case{"refuse", "DOWN.SETFAILED"}}) {
        SCOPED_TRACE(c.mode);
        const bool before = page->check_box()->isChecked();
        ASSERT_TRUE(sim_.set_fault("ClientSetPushInfo", c.mode, 0, 1));
        const bool shown = Click(page);
        EXPECT_EQ(notices_.last().text, Text(c.said));
        EXPECT_TRUE(page->check_box()->isEnabled());
        EXPECT_EQ(shown, Open()->check_box()->isChecked()) << "the box and the server disagree";
        if (std::string(c.said) == "DOWN.SETFAILED") {
            EXPECT_EQ(shown, before);
        }
    }
}

// A change whose request never went out (the system gave it no thread)
// was not made: said as a failure, the box put back.
TEST_F(PushPage, AChangeThatNeverWentOutFailed) {
    REQUIRE_THREAD_REFUSAL();
    UseDevice("NVR0040", "1");
    auto* page = Open();
    ASSERT_FALSE(page->check_box()->isChecked());
    bool shown = false;
    QObject::connect(page, &ds::PushSubscriptionPage::StateShown, [&](bool) { shown = true; });
    {
        test_support::ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        page->check_box()->click();
    }
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(notices_.last().text, Text("DOWN.SETFAILED"));
    EXPECT_FALSE(page->check_box()->isChecked());
    EXPECT_TRUE(page->check_box()->isEnabled());
    EXPECT_TRUE(sim_.requests_of("ClientSetPushInfo").empty());
}

// An answer the server takes its time over is the answer: the page is held
// meanwhile (a second click sends nothing) with the wait box over it.
TEST_F(PushPage, ASlowAnswerIsTheAnswerAndThePageIsHeldMeanwhile) {
    UseDevice("NVR0040", "1");
    host_->show();
    auto* page = Open();
    ASSERT_FALSE(page->check_box()->isChecked());
    ASSERT_TRUE(sim_.set_fault("ClientSetPushInfo", "delay", 2000, 1));
    bool shown = false;
    QObject::connect(page, &ds::PushSubscriptionPage::StateShown, [&](bool) { shown = true; });
    page->check_box()->click();
    ASSERT_TRUE(sim_.wait_for_requests("ClientSetPushInfo"));
    EXPECT_FALSE(page->check_box()->isEnabled());
    page->check_box()->click();
    ASSERT_TRUE(WaitFor([&] { return WaitBoxShown() || shown; }));
    EXPECT_FALSE(shown) << "answered before the wait box came";
    ASSERT_TRUE(WaitFor([&] { return shown; }, 10000));
    EXPECT_TRUE(page->check_box()->isChecked());
    EXPECT_EQ(notices_.last().text, Text("DOWN.SETSUCCSE"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(WaitBoxShown());
    EXPECT_EQ(sim_.requests_of("ClientSetPushInfo").size(), 1u);
}

// A state that could not be read is said, claims nothing, and is asked for
// again when the page is shown.
TEST_F(PushPage, AStateThatDidNotComeIsSaidAndAskedAgain) {
    UseDevice("SN0001", "1");
    ASSERT_TRUE(sim_.set_fault("ClientGetPushInfo", "gateway"));
    auto* page = Open();
    auto* note = page->findChild<QLabel*>(QStringLiteral("pushStateNote"));
    ASSERT_NE(note, nullptr) << "nothing says the state could not be read";
    EXPECT_EQ(page->check_box()->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(page->check_box()->isEnabled());
    EXPECT_TRUE(note->isVisibleTo(page));
    EXPECT_EQ(note->text().toStdString(), Text("DOWN.PushStateUnread"));
    // Either line fits its place in either language.
    const std::filesystem::path languages =
        std::filesystem::path(std::getenv("CORVANE_SOURCE_DIR")) / "resources/Language";
    for (const char* file : {"SimpChinese.lang", "SimpEnglish.lang"}) {
        corvane::lang::SetLanguageFile(languages / file);
        for (const char* key : {"DOWN.PushStateUnread", "DOWN.PushStateRefused"}) {
            note->setText(corvane::lang::GetLangText(key));
            EXPECT_TRUE(test_support::TextFault(*note).isEmpty())
                << file << " " << key << ": " << test_support::TextFault(*note).toStdString();
        }
    }
    ASSERT_TRUE(sim_.set_fault("ClientGetPushInfo", "none"));
    page->OnShown();
    ASSERT_TRUE(WaitFor([&] { return !page->reply_wait().busy(); }));
    EXPECT_EQ(page->check_box()->checkState(), Qt::Checked);
    EXPECT_TRUE(page->check_box()->isEnabled());
    EXPECT_FALSE(note->isVisibleTo(page));
    // Known, it is not asked again at each showing.
    page->OnShown();
    EXPECT_FALSE(page->reply_wait().busy());
    EXPECT_EQ(sim_.requests_of("ClientGetPushInfo").size(), 2u);
}

// The container closed while the page's change is out: the container goes
// at once, nothing reaches the page, and the exchange ends by itself.
TEST_F(PushPage, AContainerClosedWhileAChangeIsOutHearsNothing) {
    UseDevice("NVR0040", "1");
    ds::DeviceSettingsOptions options;
    options.facade = [this] { return facade_.get(); };
    options.connect.tries = 1;
    QPointer<ds::DeviceSettingsDialog> dialog = ds::OpenDeviceSettings(nullptr, 0, options);
    ASSERT_TRUE(dialog && WaitFor([&] { return dialog->connected(); }));
    dialog->OpenGroup(ds::MenuGroup::kCloud);
    dialog->ShowSlot(ds::PageSlot::kPushMessages);
    auto* page = qobject_cast<ds::PushSubscriptionPage*>(dialog->page(ds::PageSlot::kPushMessages));
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] { return !page->reply_wait().busy(); }));
    ASSERT_TRUE(sim_.set_fault("ClientSetPushInfo", "delay", 3000, 1));
    page->check_box()->click();
    ASSERT_TRUE(sim_.wait_for_requests("ClientSetPushInfo"));
    const size_t notices = notices_.count();
    dialog->done(0);
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(sim_.requests_of("ClientSetPushInfo").at(0).server_us, 0u)
        << "the container waited for the answer";
    EXPECT_EQ(ds::RetiredAccountExchanges(), 1u);
    ASSERT_TRUE(WaitFor([&] { return ds::RetiredAccountExchanges() == 0; }, 10000));
    ASSERT_TRUE(
        WaitFor([&] { return sim_.requests_of("ClientSetPushInfo").at(0).server_us != 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(notices_.count(), notices);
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
    // No Result, or no reply: the server may have made it, and that is said.
    corvane::app::g_userName = "user1";
    ASSERT_TRUE(sim_.set_fault("SetStorageServices", "no-result", 0, 1));
    EXPECT_EQ(Apply(page).toStdString(), "DOWN.OPENUNCONFIRMED");
    EXPECT_EQ(notices_.last().text, Text("DOWN.OPENUNCONFIRMED"));
    ASSERT_TRUE(sim_.set_fault("SetStorageServices", "http500", 0, 1));
    EXPECT_EQ(Apply(page).toStdString(), "DOWN.OPENUNCONFIRMED");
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
