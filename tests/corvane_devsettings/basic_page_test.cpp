// The basic settings page against cloudsim and a scripted device: the
// rename and the password change keep only what was accepted, and say which
// side refused.
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "corvane/account/login_file.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/basic_page.h"
#include "corvane/devsettings/device_info_page.h"
#include "tests/corvane_devsettings/devsettings_fixture.h"
#include "tests/support/cloudsim.h"

namespace devsettings_test {
namespace {

using corvane::account::g_remoteInfos;
using ds::PageSlot;

// Drives one basic settings page, in a dialog opened on record 0, from its edits to what is left
// behind. A test types into the edits, runs a command through Finish, and compares the message
// with the request in cloudsim's log, the record in g_remoteInfos and the saved login. The
// device's side is scripted on the facade and the server's side by faults set on sim_. The records
// and the account globals are shared with the page, so SetUp fills them before the dialog opens.
// Tables of cases reuse one page, so they put back the state that a case has changed.
class BasicPage : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        corvane::app::g_accountUser = corvane::app::g_accountUser2 = "user1";
        corvane::app::g_accountPwd2 = "Pass1234";
        corvane::app::g_accountUrl2 = sim_.account_url();
        // The password tests type this value as the old password. It is in the record before the
        // opening, so the dialog starts out with it.
        g_remoteInfos.at(0)->ViewUserPwd = "admin123";
        facade_->set_base_info(kBaseInfo);
        dialog_ = OpenConnected(0);
        // The opening's own read is over before a test scripts the device.
        auto* info = static_cast<ds::DeviceInfoPage*>(dialog_->page(PageSlot::kDeviceInfo));
        // The serial's text shows that the read was delivered to the page, which a count of device
        // calls would not show.
        ASSERT_TRUE(WaitFor([&] { return info->value(ds::kSerial)->text() == "ABC123"; }));
        dialog_->ShowSlot(PageSlot::kBasicSettings);
        page_ = static_cast<ds::BasicSettingsPage*>(dialog_->page(PageSlot::kBasicSettings));
        // Tests expect exact request counts, so whatever the opening sent must not be in the log.
        sim_.clear_log();
    }
    // Runs a command to its message.
    std::string Finish(const std::function<void()>& command) {
        // The spy is attached before the command runs, so a Finished emitted during the click
        // itself is counted too.
        QSignalSpy finished(page_, &ds::BasicSettingsPage::Finished);
        command();
        // A function that returns a value cannot use ASSERT, so a timeout is recorded here and the
        // next line returns an empty string instead of indexing an empty spy. The comparison in
        // the caller then fails as well.
        EXPECT_TRUE(WaitFor([&] { return finished.count() == 1; }, 20000));
        return finished.isEmpty() ? std::string() : finished.at(0).at(0).toString().toStdString();
    }
    // Only fills the edits. The caller starts the change, by the button or by ChangePassword.
    void TypePasswords(const char* old_pwd, const char* new_pwd, const char* repeat) {
        page_->old_password()->setText(QString::fromUtf8(old_pwd));
        page_->new_password()->setText(QString::fromUtf8(new_pwd));
        page_->repeat_password()->setText(QString::fromUtf8(repeat));
    }
    // Reads with a new LoginFile under the account and the SN the page was opened for, whatever
    // device record 0 holds by now. The password comes back empty when no login was saved.
    corvane::account::DeviceLogin SavedLogin() {
        return corvane::account::LoginFile().ReadDeviceLogin("user1", "SNA0001");
    }

    // A member of the fixture, so each test has its own server, built before SetUp asks for its
    // URL.
    test_support::Cloudsim sim_;
    ds::DeviceSettingsDialog* dialog_ = nullptr;
    ds::BasicSettingsPage* page_ = nullptr;
};

TEST_F(BasicPage, AcceptedRenameIsSentEscapedAndKept) {
    page_->name_edit()->setText("Hall <1> & co");
    EXPECT_EQ(Finish([&] { page_->rename_button()->click(); }), "SetDev.Msg");
    EXPECT_EQ(g_remoteInfos.at(0)->RemoteName, "Hall <1> & co");
    const auto sent = sim_.requests_of("PostMfyRemoteReq");
    ASSERT_EQ(sent.size(), 1u);
    // The name holds three characters that are special in XML: < must travel as &lt;, > as &gt;
    // and & as &amp;. The record checked above keeps the plain text, so escaping belongs to the
    // request alone.
    EXPECT_NE(sent[0].body.find("<RemoteName>Hall &lt;1&gt; &amp; co</RemoteName>"),
              std::string::npos)
        << sent[0].body;
    EXPECT_NE(sent[0].body.find("<RemoteID>1001</RemoteID>"), std::string::npos);
    // Searched as one string, so the order of the two elements is checked along with their values.
    EXPECT_NE(sent[0].body.find("<DevNum>1</DevNum><DevType>0</DevType>"), std::string::npos);
}

// The device list loaded again while a change is on its way, another device
// now in the page's record: that device's record keeps its own name and
// password.
TEST_F(BasicPage, AChangeAnsweredAfterAReloadLeavesAnotherDevicesRecord) {
    // Changes the record in place. Index 0 stays valid but now means another SN, so an index alone
    // cannot tell the page whose record it is writing.
    auto reload = [] {
        corvane::account::RemoteInfo& r = *g_remoteInfos.at(0);
        r.SN = "SNB0002";
        r.RemoteName = "back door";
        r.ViewUserPwd = "other-pwd";
    };
    page_->name_edit()->setText("Hall");
    // The swap comes after click() returns and before Finish waits for the message, so the
    // server's answer is handled with SNB0002 already in the record.
    EXPECT_EQ(Finish([&] {
                  page_->rename_button()->click();
                  reload();
              }),
              "SetDev.Msg");
    facade_->set_modify_result(0);
    // The record now says other-pwd, yet admin123 has to pass as the old password: the check goes
    // by what the dialog holds for its own device.
    TypePasswords("admin123", "fresh-1", "fresh-1");
    EXPECT_EQ(Finish([&] { page_->password_button()->click(); }), "LeftDlg.TOEPwdSuc");
    EXPECT_EQ(SavedLogin().password, "fresh-1") << "kept for the device that took it";
    EXPECT_EQ(g_remoteInfos.at(0)->RemoteName, "back door");
    EXPECT_EQ(g_remoteInfos.at(0)->ViewUserPwd, "other-pwd");
}

TEST_F(BasicPage, RecorderOfFortyChannelsIsSentAsThirtyTwoAndTheListHears) {
    // The type and channel count are set before the opening because the page shows them without a
    // Refresh.
    corvane::account::RemoteInfo& r = *g_remoteInfos.at(1);
    r.RemoteType = 1;
    r.ChannelCount = 40;
    ds::DeviceSettingsOptions options = Options();
    std::vector<int32_t> changed;
    std::vector<int> channels;
    options.hooks.record_changed = [&](int32_t record) { changed.push_back(record); };
    options.hooks.channels_chosen = [&](int n) { channels.push_back(n); };
    // Opened directly so that the hooks can be passed in. The test therefore adds the dialog to
    // opened_ and waits for the connection itself.
    QPointer<ds::DeviceSettingsDialog> d = ds::OpenDeviceSettings(nullptr, 1, options);
    opened_.emplace_back(d);
    ASSERT_TRUE(WaitFor([&] { return d->connected(); }));
    d->ShowSlot(PageSlot::kBasicSettings);
    auto* page = static_cast<ds::BasicSettingsPage*>(d->page(PageSlot::kBasicSettings));
    EXPECT_EQ(page->channel_edit()->text(), "32");
    EXPECT_EQ(page->device_type(), 1);
    // isVisibleTo asks whether the edit would show if the page did, so the window need not be on
    // the screen.
    EXPECT_TRUE(page->channel_edit()->isVisibleTo(page));
    page->name_edit()->setText("yard");
    // Finish watches page_, which belongs to record 0, so this page needs a spy of its own.
    QSignalSpy finished(page, &ds::BasicSettingsPage::Finished);
    page->rename_button()->click();
    ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }, 20000));
    EXPECT_EQ(finished.at(0).at(0).toString(), "SetDev.Msg");
    const auto sent = sim_.requests_of("PostMfyRemoteReq");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("<DevNum>32</DevNum><DevType>1</DevType>"), std::string::npos)
        << sent[0].body;
    // One accepted rename reports its record once, and the channel hook gets the limited number,
    // 32, not the record's 40.
    EXPECT_EQ(changed, std::vector<int32_t>{1});
    EXPECT_EQ(channels, std::vector<int>{32});
}

TEST_F(BasicPage, RefreshReadsTypeAndChannelsFromTheDevice) {
    // The eighth field, 1, becomes the device type. The ninth, 48, is the channel count, which the
    // page limits to 32.
    facade_->set_base_infos({"#i#v#u#s#m#n#f#1#48#0#0"});
    page_->Refresh();
    ASSERT_TRUE(WaitFor([&] { return page_->channel_edit()->text() == "32"; }));
    EXPECT_EQ(page_->device_type(), 1);
    // This reply carries none of the fields, so the 32 channels and type 1 from the first refresh
    // have to stay.
    facade_->set_base_infos({"1"});
    // The count also holds the earlier calls, so the wait below looks for one more than this.
    const int asked = facade_->count(ombrel::kGetDevBaseInfo);
    page_->Refresh();
    ASSERT_TRUE(WaitFor([&] { return facade_->count(ombrel::kGetDevBaseInfo) == asked + 1; }));
    // The worker has posted its answer once it has ended.
    ASSERT_TRUE(WaitFor([&] { return dialog_->context().running() == 0; }));
    // Delivers the posted answer. Without this the values could look unchanged just because the
    // answer was still queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(page_->channel_edit()->text(), "32") << "a device not ready changes nothing";
    EXPECT_EQ(page_->device_type(), 1);
}

// The old name stays unless the server said it took the new one: a refusal
// is said as such, a reply that did not come or does not say as a change
// that could not be confirmed (the server may have made it).
TEST_F(BasicPage, RefusedOrUnreadableRepliesKeepTheOldName) {
    const struct {
        const char* fault;
        const char* message;
    } cases[] = {{"refuse", "SetDev.MsgFd"},
                 {"no-result", "SetDev.MsgUnconfirmed"},
                 {"http500", "SetDev.MsgUnconfirmed"},
                 {"malformed", "SetDev.MsgUnconfirmed"},
                 {"empty", "SetDev.MsgUnconfirmed"}};
    // The cases share one dialog and one record, so the name front door has to outlast every reply
    // in turn.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(sim_.set_fault("PostMfyRemoteReq", c.fault));
        page_->name_edit()->setText("never kept");
        EXPECT_EQ(Finish([&] { page_->rename_button()->click(); }), c.message);
        EXPECT_EQ(g_remoteInfos.at(0)->RemoteName, "front door");
        // Finished carries the message's key and the notice its text, so the key goes through Text
        // before they are compared.
        EXPECT_EQ(LastNotice(), Text(c.message));
    }
}

// While the server's answer is on its way the page is held: nothing it
// sends can be edited or sent again.
TEST_F(BasicPage, ThePageIsHeldUntilTheAnswerComes) {
    ASSERT_TRUE(sim_.set_fault("PostMfyRemoteReq", "delay", 1500, 1));
    page_->name_edit()->setText("Hall");
    // Finish would wait right up to the message. This test has to look at the page between the
    // request and its answer.
    QSignalSpy finished(page_, &ds::BasicSettingsPage::Finished);
    page_->rename_button()->click();
    // Once the request has arrived, the delayed reply is all that is outstanding, so the checks
    // below see the page in mid-request.
    ASSERT_TRUE(sim_.wait_for_requests("PostMfyRemoteReq"));
    for (QWidget* w : std::initializer_list<QWidget*>{
             page_->name_edit(), page_->rename_button(), page_->old_password(),
             page_->new_password(), page_->repeat_password(), page_->password_button()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // A direct call passes by the disabled button, so the page itself has to turn the second
    // rename down. The single request counted at the end shows that it did.
    page_->Rename();
    ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }, 20000));
    EXPECT_EQ(finished.at(0).at(0).toString(), "SetDev.Msg");
    EXPECT_TRUE(page_->name_edit()->isEnabled());
    EXPECT_EQ(sim_.requests_of("PostMfyRemoteReq").size(), 1u);
}

TEST_F(BasicPage, NamesThatAreEmptyOrBreakLinesAreNotSent) {
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"", "SetDev.DevName"}, {"two\nlines", "SetDev.BadName"}, {"cr\rname", "SetDev.BadName"}};
    for (const auto& c : cases) {
        page_->name_edit()->setText(QString::fromUtf8(c.name));
        // The check answers before Rename returns, so the notice can be read at once without
        // waiting for Finished.
        page_->Rename();
        EXPECT_EQ(LastNotice(), Text(c.message)) << c.name;
    }
    // Lets queued work run before the log is read, so a send that was wrongly started has a chance
    // to show.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sim_.requests_of("PostMfyRemoteReq").empty());
}

TEST_F(BasicPage, PasswordChecksBeforeAnythingIsAsked) {
    // The rows fix the order of the checks. In the third the new password is empty and also
    // differs from the repeat, and the message about the empty one wins. Only a wrong old password
    // clears its edit.
    const struct {
        const char* old_pwd;
        const char* new_pwd;
        const char* repeat;
        const char* message;
        bool old_cleared;
    } cases[] = {
        {"", "n1", "n1", "OldPwd.IsNull", false},
        {"wrong", "n1", "n1", "OldPwd.Error", true},
        {"admin123", "", "n1", "InputPwd.NotNull", false},
        {"admin123", "n1", "n2", "MODIFYPWD.TiShi", false},
    };
    for (const auto& c : cases) {
        TypePasswords(c.old_pwd, c.new_pwd, c.repeat);
        page_->ChangePassword();
        EXPECT_EQ(LastNotice(), Text(c.message)) << c.message;
        // In the first row the edit is empty because nothing was typed, not because it was
        // cleared, hence the second condition.
        EXPECT_EQ(page_->old_password()->text().isEmpty(), c.old_cleared || !*c.old_pwd);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(facade_->count(ombrel::kModifyPwd), 0);
    EXPECT_TRUE(sim_.requests_of("PostMfyRemoteReq").empty());
}

TEST_F(BasicPage, PasswordIsKeptOnlyWhereItWasAccepted) {
    // The device is asked first. Result 5 ends the change there with no request to the server.
    // After a 0 the device has the new password, so it is saved even when the server refuses or
    // its reply is unclear; just the message differs.
    const struct {
        int32_t device_result;
        const char* server_fault;  // empty: the server accepts
        const char* message;
        bool saved;
    } cases[] = {
        {5, "", "LeftDlg.TOEPwdFail", false},
        {0, "refuse", "SetDev.PwdServerFail", true},
        {0, "no-result", "SetDev.PwdServerUnconfirmed", true},
        {0, "", "LeftDlg.TOEPwdSuc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A login saved by the case before would otherwise hide that this one saved nothing.
        std::filesystem::remove(Data("logininf.xin"));
        // The last case needs a server that accepts, so the fault of the case before it must be
        // gone.
        sim_.clear_faults();
        sim_.clear_log();
        if (*c.server_fault) {
            ASSERT_TRUE(sim_.set_fault("PostMfyRemoteReq", c.server_fault));
        }
        facade_->set_modify_result(c.device_result);
        // A copy, because an accepted change overwrites the record's own string.
        const std::string old_pwd = g_remoteInfos.at(0)->ViewUserPwd;
        TypePasswords(old_pwd.c_str(), "fresh-1", "fresh-1");
        EXPECT_EQ(Finish([&] { page_->password_button()->click(); }), c.message);
        // Holds for the refused case too: the device was given the new password and turned it
        // down.
        EXPECT_EQ(facade_->property(ombrel::kNewPwd), "fresh-1");
        EXPECT_EQ(SavedLogin().password, c.saved ? "fresh-1" : "");
        EXPECT_EQ(g_remoteInfos.at(0)->ViewUserPwd, c.saved ? "fresh-1" : old_pwd);
        EXPECT_EQ(sim_.requests_of("PostMfyRemoteReq").size(), c.device_result == 0 ? 1u : 0u);
        // The next case types the record's password as the old one, and the dialog keeps its own
        // copy. The record is put back first, because the line below copies from it.
        if (c.saved) g_remoteInfos.at(0)->ViewUserPwd = "admin123";
        dialog_->context().mutable_device().view_pwd = g_remoteInfos.at(0)->ViewUserPwd;
    }
}

TEST_F(BasicPage, FactoryPasswordGoesToTheServerFirst) {
    dialog_->context().mutable_device().state = corvane::account::kStateFactoryPassword;
    // Here the server decides. A refusal or an unclear reply ends the change with nothing saved.
    // Once it accepts, the password is kept whatever the retest gives: a 7 still saves fresh-2 and
    // becomes the record's State, with a different message.
    const struct {
        const char* server_fault;
        int32_t retest;
        const char* message;
        bool saved;
    } cases[] = {
        {"refuse", 2, "LeftDlg.TOEPwdFail", false},
        {"no-result", 2, "SetDev.PwdUnconfirmed", false},
        {"", 7, "LeftFrameDlg.WEYpwderr", true},
        {"", 2, "LeftDlg.TOEPwdSuc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove(Data("logininf.xin"));
        sim_.clear_faults();
        if (*c.server_fault) {
            ASSERT_TRUE(sim_.set_fault("PostMfyRemoteReq", c.server_fault));
        }
        facade_->set_test_result(c.retest);
        // An accepted change can alter both the password and the state the dialog holds, so each
        // case starts again from the factory state with admin123.
        dialog_->context().mutable_device().view_pwd = "admin123";
        dialog_->context().mutable_device().state = corvane::account::kStateFactoryPassword;
        TypePasswords("admin123", "fresh-2", "fresh-2");
        EXPECT_EQ(Finish([&] { page_->password_button()->click(); }), c.message);
        EXPECT_EQ(SavedLogin().password, c.saved ? "fresh-2" : "");
        if (c.saved) {
            EXPECT_EQ(g_remoteInfos.at(0)->State, c.retest);
            EXPECT_EQ(facade_->property(ombrel::kUrl), "SNA0001") << "retested by its SN";
        }
    }
    EXPECT_EQ(facade_->count(ombrel::kModifyPwd), 0) << "the device is not asked";
}

TEST_F(BasicPage, DemoAccountCannotRenameOrChangeThePassword) {
    // Set before the opening, so the page is built for the demonstration account and its buttons
    // start out disabled.
    corvane::app::g_demoAccount = 1;
    auto* d = OpenConnected(1);
    auto* page = static_cast<ds::BasicSettingsPage*>(d->page(PageSlot::kBasicSettings));
    EXPECT_FALSE(page->rename_button()->isEnabled());
    EXPECT_FALSE(page->password_button()->isEnabled());
    page->name_edit()->setText("x");
    // Called directly, past the disabled button, so the refusal must come from the command itself.
    page->Rename();
    page->old_password()->setText("pb");
    page->new_password()->setText("n");
    // The three edits are filled and the new passwords match, so no check for an empty or
    // differing entry can be what stops the change.
    page->repeat_password()->setText("n");
    page->ChangePassword();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sim_.requests_of("PostMfyRemoteReq").empty());
    EXPECT_EQ(facade_->count(ombrel::kModifyPwd), 0);
}

}  // namespace
}  // namespace devsettings_test
