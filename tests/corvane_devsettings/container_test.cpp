// The settings container over a scripted facade: the settings connection
// and its retries, what an opening shows and fetches, the menu, the keys
// and the button that close it (and Enter, which never does), the
// demonstration account, closing with a device call still running, and
// opening it from the device list.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "corvane/controls/accessible_names.h"
#include "corvane/controls/bit_edit.h"
#include "corvane/controls/png_button.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devsettings/device_info_page.h"
#include "corvane/devsettings/lan_page.h"
#include "corvane/devsettings/time_page.h"
#include "corvane/shell/modify_pwd_dialog.h"
#include "tests/corvane_devsettings/devsettings_fixture.h"
#include "tests/support/plain_labels.h"

namespace devsettings_test {
namespace {

using ds::MenuGroup;
using ds::PageSlot;

// Opens real settings dialogs over the scripted facade and follows them from the connection to
// their deletion. A test scripts the device's answers, opens a record, lets the event loop run
// through WaitFor, and then looks at the pages, the notices and the facade's counts. The dialogs
// are held in QPointers, which turn null when the object is deleted, so waiting for !d means
// waiting until the dialog and its workers are done. hold(true) keeps device calls from ending,
// which lets a test look at a state in between; it must be released before the dialog can go.
class Container : public SettingsTest {
protected:
    // The device list of one account device, loaded, whose test gives
    // `tested_state`.
    std::unique_ptr<corvane::devices::DeviceListPanel> ListOfOne(int32_t tested_state) {
        // Written before the panel is built, because the panel loads its devices from this file.
        test_support::write_text(
            Data("rduan.xsf"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket>"
            "<Remote RemoteID=\"11\" RemoteName=\"one\" SN=\"SN1\" ViewUser=\"admin\" "
            "ViewUserPwd=\"p1\" DevNum=\"1\"/></SPPacket>");
        corvane::devices::DeviceListPanelOptions options;
        // Replaces the probing of the device, so the list gets the wanted state without any
        // network.
        options.tester = [tested_state](const corvane::devices::ProbeTarget&) {
            return tested_state;
        };
        options.probe_threads = 1;
        // The lambda copies a plain pointer and control_ keeps the ownership, so the list has to
        // be destroyed before the fixture is.
        corvane::live::FacadeControl* control = control_.get();
        options.facade = [control] { return control; };
        auto list = std::make_unique<corvane::devices::DeviceListPanel>(nullptr, options);
        // The test's result must be in the record before a caller selects the row, or it could
        // arrive later and overwrite the state.
        EXPECT_TRUE(WaitFor([&] { return list->loaded() && list->tests_idle(); }));
        return list;
    }
    // Opens the settings of `list`'s only device, whose every connection
    // fails; gives the device's record and the container.
    std::pair<int32_t, QPointer<ds::DeviceSettingsDialog>> OpenFailing(
        corvane::devices::DeviceListPanel& list) {
        // Joins the list's settings button to the container, so this has to come before the click.
        ds::ConnectDeviceSettings(&list, Options());
        list.SelectRow(0);
        // A row of the view and an index into g_remoteInfos are different numbers, so the model
        // translates.
        const int32_t record = list.model()->RecordIndexAt(0);
        EXPECT_GE(record, 0);
        // Three failures use up every attempt of one opening.
        facade_->set_connect_results({7, 7, 7});
        list.settings_button()->click();
        // The container is created as a child of the list. The pointer is null when the click
        // opened nothing, which callers check.
        return {record, list.findChild<ds::DeviceSettingsDialog*>()};
    }
};

TEST_F(Container, ConnectionRetriesAndLoadsTheDevice) {
    struct Case {
        std::deque<int32_t> results;
        bool connects;
    };
    // Two failures and a success connect at the third attempt, three failures give up, and a
    // success at once needs a single call.
    for (const Case& c : {Case{{7, 7, 0}, true}, Case{{7, 7, 7}, false}, Case{{0}, true}}) {
        SCOPED_TRACE(c.results.size());
        facade_->set_connect_results(c.results);
        facade_->set_base_info(kBaseInfo);
        // The facade counts over all the cases, so each one compares with the count from before
        // its own opening.
        const int before = facade_->count(ombrel::kConnectDevice);
        const size_t notices = notices_.count();
        QPointer<ds::DeviceSettingsDialog> d = Open(0);
        ASSERT_TRUE(d);
        // Open returns before the connection's answer is handled, so the body can still be seen
        // disabled.
        EXPECT_FALSE(d->body()->isEnabled()) << "disabled while it connects";
        if (c.connects) {
            ASSERT_TRUE(WaitFor([&] { return d->connected(); }));
            auto* info = static_cast<ds::DeviceInfoPage*>(d->page(PageSlot::kDeviceInfo));
            ASSERT_TRUE(WaitFor([&] { return info->value(ds::kSerial)->text() == "ABC123"; }));
            EXPECT_TRUE(d->isVisible());
            EXPECT_TRUE(d->body()->isEnabled());
            // With {7, 7, 0} this is 3 and with {0} it is 1: the attempts stop at the first
            // success.
            EXPECT_EQ(facade_->count(ombrel::kConnectDevice) - before,
                      static_cast<int>(c.results.size()));
            // This record is addressed as Local followed by its SN. The account-only device in the
            // last test goes by the SN alone.
            EXPECT_EQ(facade_->property(ombrel::kUrl), "LocalSNA0001");
            EXPECT_EQ(facade_->property(ombrel::kSever1), "rv.example");
            EXPECT_EQ(facade_->property(ombrel::kPwd), "pa");
            d->done(0);
        } else {
            ASSERT_TRUE(WaitFor([&] { return !d; })) << "closes itself";
            EXPECT_EQ(facade_->count(ombrel::kConnectDevice) - before, 3);
            // One notice for the whole opening, not one for each failed attempt. The check is
            // fatal because the lines below read the last notice.
            ASSERT_EQ(notices_.count(), notices + 1);
            EXPECT_EQ(LastNotice(), Text("SetDevInfo.Mesg"));
            EXPECT_EQ(notices_.last().icon, platform::ui::NoticeIcon::kQuestion);
            // The state is a global, so it can still be read after the dialog is gone.
            EXPECT_EQ(ds::g_settingsConnState.load(), ds::kSettingsConnFailed);
        }
        ASSERT_TRUE(WaitFor([&] { return !d; }));
    }
}

TEST_F(Container, AnotherDeviceNeverShowsTheFirstOnesValues) {
    // The first device gets real values, so there is something that could wrongly turn up in the
    // second one's pages.
    facade_->set_net_file(std::string(kNetFileA));
    facade_->set_base_info(kBaseInfo);
    QPointer<ds::DeviceSettingsDialog> a = OpenConnected(0);
    a->OpenGroup(MenuGroup::kNetwork);
    auto* lan_a = static_cast<ds::LanSettingsPage*>(a->page(PageSlot::kLan));
    ASSERT_TRUE(WaitFor([&] { return lan_a->fetched(); }));
    EXPECT_EQ(lan_a->port()->text(), "8080");
    auto* info_a = static_cast<ds::DeviceInfoPage*>(a->page(PageSlot::kDeviceInfo));
    EXPECT_EQ(info_a->value(ds::kDeviceName)->text(), "Cam1");
    a->done(0);
    ASSERT_TRUE(WaitFor([&] { return !a; }));
    // The file outlives the dialog that fetched it, so a later opening could read the first
    // device's settings from it.
    ASSERT_TRUE(std::filesystem::exists(Data("KVNetInfo.xin")));

    // B's reads all fail.
    facade_->set_net_file(std::nullopt);
    facade_->set_base_info("");
    QPointer<ds::DeviceSettingsDialog> b = Open(1);
    // Looked at straight after Open, before any waiting, so the removal cannot be the work of a
    // later read.
    EXPECT_FALSE(std::filesystem::exists(Data("KVNetInfo.xin"))) << "deleted at the opening";
    ASSERT_TRUE(WaitFor([&] { return b->connected(); }));
    auto* info_b = static_cast<ds::DeviceInfoPage*>(b->page(PageSlot::kDeviceInfo));
    QSignalSpy loaded(info_b, &ds::DeviceInfoPage::Loaded);
    // The fields are empty before the read as well, so the check below means something only after
    // the page has reported its end.
    ASSERT_TRUE(WaitFor([&] { return loaded.count() >= 1; }));
    for (size_t f = 0; f < ds::kBaseInfoFieldCount; ++f)
        EXPECT_EQ(info_b->value(static_cast<ds::BaseInfoField>(f))->text(), "") << f;
    b->OpenGroup(MenuGroup::kNetwork);
    auto* lan_b = static_cast<ds::LanSettingsPage*>(b->page(PageSlot::kLan));
    // A failed read does not set fetched(), so the pending count is what tells that the last retry
    // is over.
    ASSERT_TRUE(WaitFor([&] { return ds::g_netReadPending == 0; }));
    EXPECT_FALSE(lan_b->fetched());
    EXPECT_EQ(lan_b->port()->text(), "");
    // What the address shows when nothing was read, unlike the port, which stays empty.
    EXPECT_EQ(lan_b->address(ds::kIp)->text(), "255.255.255.255");
    EXPECT_FALSE(lan_b->apply_button()->isEnabled()) << "nothing read: nothing to send";
    // The first device's read succeeded in one call. The second had its first try and three
    // retries, which makes five in all.
    EXPECT_EQ(facade_->count(ombrel::kGetKVNetInfo), 1 + 1 + 3) << "A once, B with 3 retries";
}

TEST_F(Container, TimeIsFetchedOncePerOpening) {
    facade_->set_time_file(std::string(kTimeFile));
    // The count runs on over both openings, so it must be 1 in the first and 2 in the second: a
    // new opening does fetch again.
    for (int opening = 1; opening <= 2; ++opening) {
        QPointer<ds::DeviceSettingsDialog> d = OpenConnected(0);
        auto* time = static_cast<ds::TimeSettingsPage*>(d->page(PageSlot::kTime));
        d->ShowSlot(PageSlot::kTime);
        ASSERT_TRUE(WaitFor([&] { return time->fetched(); }));
        // Leaving the page and coming back must use the values already read, so the count below
        // stays the same.
        d->ShowSlot(PageSlot::kDeviceInfo);
        d->ShowSlot(PageSlot::kTime);
        EXPECT_EQ(d->shown_page(), time);
        EXPECT_EQ(facade_->count(ombrel::kGetKVTimeInfo), opening);
        d->done(0);
        ASSERT_TRUE(WaitFor([&] { return !d; }));
    }
}

TEST_F(Container, MenuShowsOnePageAtATimeAndCloudPagesOnlyOnLine) {
    for (const int32_t online : {1, 0}) {
        SCOPED_TRACE(online);
        // Set before the opening, because that is when the dialog decides whether to make the
        // cloud pages.
        corvane::app::g_cloudOnline = online;
        QPointer<ds::DeviceSettingsDialog> d = OpenConnected(0);
        d->show();
        EXPECT_EQ(d->shown_page(), d->page(PageSlot::kDeviceInfo));
        // The first page is shown while its group is still closed in the menu, so its button is
        // hidden.
        EXPECT_FALSE(d->sub_button(PageSlot::kDeviceInfo)->isVisibleTo(d));
        // Off line the slot has no page at all, so page() gives null for it, not a disabled page.
        EXPECT_EQ(d->page(PageSlot::kCloudStorage) != nullptr, online == 1);
        EXPECT_EQ(d->page(PageSlot::kPushMessages) != nullptr, online == 1);
        d->OpenGroup(MenuGroup::kParameters);
        EXPECT_EQ(d->shown_page(), d->page(PageSlot::kAlarmSwitches));
        EXPECT_TRUE(d->sub_button(PageSlot::kRecordPlans)->isVisibleTo(d));
        EXPECT_FALSE(d->sub_button(PageSlot::kLan)->isVisibleTo(d));
        d->OpenGroup(MenuGroup::kCloud);
        // Off line the cloud group has nothing to show, and the page of the group opened before it
        // stays.
        EXPECT_EQ(d->shown_page(),
                  online ? d->page(PageSlot::kCloudStorage) : d->page(PageSlot::kAlarmSwitches));
        d->OpenGroup(MenuGroup::kSystem);
        // Picks a page within the group first, so that a click which opened the group afresh would
        // be seen to change it.
        d->ShowSlot(PageSlot::kBasicSettings);
        // The open group's button does nothing more.
        d->group_button(MenuGroup::kSystem)->click();
        EXPECT_EQ(d->shown_page(), d->page(PageSlot::kBasicSettings));
        d->done(0);
        ASSERT_TRUE(WaitFor([&] { return !d; }));
    }
}

TEST_F(Container, EnterNeverClosesItEscapeAndItsCloseButtonDo) {
    facade_->set_net_file(std::string(kNetFileA));
    QPointer<ds::DeviceSettingsDialog> d = OpenConnected(0);
    d->show();
    d->OpenGroup(MenuGroup::kNetwork);
    auto* lan = static_cast<ds::LanSettingsPage*>(d->page(PageSlot::kLan));
    ASSERT_TRUE(WaitFor([&] { return lan->fetched(); }));
    QSignalSpy closed(d.data(), &ds::DeviceSettingsDialog::Closed);
    // An edit, a button and the dialog itself have the key in turn, since each could handle it
    // differently. A QDialog by default answers Enter by pressing its default button.
    for (QWidget* target :
         {static_cast<QWidget*>(lan->port()), static_cast<QWidget*>(lan->apply_button()),
          static_cast<QWidget*>(d.data())}) {
        // Qt reports the main Return key and the keypad's Enter as two different keys.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
            QCoreApplication::processEvents();
            // Fatal, because the next line uses the dialog and the key could have deleted it.
            ASSERT_TRUE(d);
            EXPECT_TRUE(d->isVisible()) << key;
        }
    }
    EXPECT_TRUE(facade_->records(ombrel::kSetKVNetInfo).empty()) << "Enter pressed no button";
    EXPECT_EQ(closed.count(), 0);
    // Escape where the person types: the window closes.
    QTest::keyClick(lan->port(), Qt::Key_Escape);
    // Closed is emitted during the key press, while the object itself is deleted later from the
    // event loop.
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(WaitFor([&] { return !d; }));

    // The close button, also while the settings connection is still tried.
    facade_->hold(true);
    QPointer<ds::DeviceSettingsDialog> e = Open(0);
    e->show();
    // The held connection keeps the body disabled for as long as the test needs.
    ASSERT_FALSE(e->body()->isEnabled());
    QPushButton* close = e->close_button();
    ASSERT_TRUE(close->isVisible());
    // Qt disables the children of a disabled widget, so the close button can be enabled here only
    // because it is not inside the body.
    EXPECT_TRUE(close->isEnabled());
    EXPECT_FALSE(close->text().isEmpty());
    close->click();
    // The window hides at once although the connection call is still held. Its deletion has to
    // wait for the release below.
    EXPECT_FALSE(e->isVisible());
    facade_->hold(false);
    ASSERT_TRUE(WaitFor([&] { return !e; }));
}

TEST_F(Container, EveryControlOfEveryPageHasASpokenName) {
    facade_->set_net_file(std::string(kNetFileA));
    facade_->set_time_file(std::string(kTimeFile));
    QPointer<ds::DeviceSettingsDialog> d = OpenConnected(0);
    d->show();
    // A page is checked only if it is listed here, together with the menu group it belongs to.
    const std::pair<MenuGroup, PageSlot> shown[] = {
        {MenuGroup::kSystem, PageSlot::kDeviceInfo},
        {MenuGroup::kSystem, PageSlot::kBasicSettings},
        {MenuGroup::kSystem, PageSlot::kTime},
        {MenuGroup::kSystem, PageSlot::kInitialise},
        {MenuGroup::kNetwork, PageSlot::kLan},
        {MenuGroup::kParameters, PageSlot::kImage},
        {MenuGroup::kCloud, PageSlot::kPushMessages},
    };
    for (const auto& [group, slot] : shown) {
        // The group comes first: opening it shows a page of its own, which ShowSlot then replaces
        // with the wanted one.
        d->OpenGroup(group);
        d->ShowSlot(slot);
        EXPECT_EQ(d->shown_page(), d->page(slot));
        // Searches the whole dialog, so the menu and the frame are checked along with the shown
        // page.
        const QStringList unnamed = corvane::controls::ControlsWithoutNames(d);
        EXPECT_TRUE(unnamed.isEmpty())
            << static_cast<int>(slot) << " " << unnamed.join(", ").toStdString();
        // A QLabel left on Qt's automatic format treats text that looks like markup as rich text,
        // so text from a device could change how it is drawn.
        EXPECT_EQ(test_support::LabelsGuessingTheirFormat(d), QStringList())
            << static_cast<int>(slot);
        EXPECT_FALSE(d->page(slot)->objectName().isEmpty());
    }
}

TEST_F(Container, DemoAccountSeesButChangesNothing) {
    // Set before the opening, so the dialog and its pages are built for this account.
    corvane::app::g_demoAccount = 1;
    facade_->set_net_file(std::string(kNetFileA));
    QPointer<ds::DeviceSettingsDialog> d = OpenConnected(0);
    d->show();
    EXPECT_TRUE(d->demo_hint()->isVisible());
    // The Wi-Fi dialog would change the device: its button says why it
    // cannot be pressed, and its action refuses.
    d->OpenGroup(MenuGroup::kNetwork);
    EXPECT_TRUE(d->wireless_button()->isVisible());
    EXPECT_FALSE(d->wireless_button()->isEnabled());
    EXPECT_EQ(d->wireless_button()->toolTip().toStdString(), Text("Down.Function"));
    // Calls the action directly, past the disabled button, so the refusal has to come from the
    // action.
    d->StartWireless();
    EXPECT_EQ(LastNotice(), Text("Down.Function"));
    QCoreApplication::processEvents();
    EXPECT_EQ(facade_->count(ombrel::kSetWireLess), 0);
    auto* lan = static_cast<ds::LanSettingsPage*>(d->page(PageSlot::kLan));
    // Reading is still allowed: the values arrive as for any other account, and just the changes
    // are refused.
    ASSERT_TRUE(WaitFor([&] { return lan->fetched(); }));
    EXPECT_EQ(lan->port()->text(), "8080") << "values are shown";
    EXPECT_FALSE(lan->apply_button()->isEnabled());
    lan->Apply();
    // The refusal is repeated at each level: the button is disabled, Apply sends nothing, and the
    // context's Write returns false without starting a call.
    EXPECT_FALSE(d->context().Write(ds::RecordSetter::kNetInfo, ds::Bytes(86), [](int32_t) {}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(facade_->records(ombrel::kSetKVNetInfo).empty());
}

TEST_F(Container, ClosingWithADeviceCallRunningNeitherWaitsNorDelivers) {
    facade_->set_base_info(kBaseInfo);
    facade_->set_time_file(std::string(kTimeFile));
    QPointer<ds::DeviceSettingsDialog> d = OpenConnected(0);
    // Held only after the connection stands, because the connection is a device call too and would
    // not come through.
    facade_->hold(true);
    bool delivered = false;
    ASSERT_TRUE(d->context().Fetch(ds::ExchangeFile::kTimeInfo, 0,
                                   [&](const ds::ReadOutcome&) { delivered = true; }));
    // The file is the same as in the fetch still running, so Fetch returns false and its callback
    // is not kept for later.
    EXPECT_FALSE(d->context().Fetch(ds::ExchangeFile::kTimeInfo, 0, [&](const ds::ReadOutcome&) {
        delivered = true;
    })) << "one fetch of a file at a time";
    // The worker must be inside the device call before the dialog closes; otherwise the close
    // might meet a call that had not begun.
    ASSERT_TRUE(WaitFor([&] { return facade_->count(ombrel::kGetKVTimeInfo) == 1; }));
    // The GUI thread goes on while the device takes its time.
    bool ticked = false;
    // The timer can fire only if the GUI thread gets back to its event loop, which a thread
    // waiting for the held call would not do.
    QTimer::singleShot(1, [&] { ticked = true; });
    ASSERT_TRUE(WaitFor([&] { return ticked; }));
    d->done(0);
    EXPECT_TRUE(d) << "kept until its worker has ended";
    EXPECT_FALSE(d->isVisible());
    // Lets the worker return, and with it the deletion that done() had to put off.
    facade_->hold(false);
    ASSERT_TRUE(WaitFor([&] { return !d; }));
    // Runs whatever is still queued, so an answer that slipped through would set the flag before
    // it is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered) << "a late answer reaches nothing";
}

TEST_F(Container, WirelessButtonOpensTheControlsDialogForTheDevice) {
    const struct {
        int32_t online;
        int32_t state;
        const char* url;  // empty: the facade is not asked
    } cases[] = {
        {1, 1, "LocalSNA0001"},
        {1, 2, "SNA0001"},
        {1, 0, ""},
        {0, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        corvane::app::g_cloudOnline = c.online;
        facade_->set_base_info(kBaseInfo);
        QPointer<ds::DeviceSettingsDialog> d = OpenConnected(0);
        auto* info = static_cast<ds::DeviceInfoPage*>(d->page(PageSlot::kDeviceInfo));
        ASSERT_TRUE(WaitFor([&] { return info->value(ds::kSerial)->text() == "ABC123"; }));
        // Set in the dialog's own copy after the opening, so the connection runs the same way in
        // each case and just the button sees the state.
        d->context().mutable_device().state = c.state;
        d->OpenGroup(MenuGroup::kNetwork);
        // The LAN page's read ends before the device is held.
        ASSERT_TRUE(WaitFor([&] { return ds::g_netReadPending == 0; }));
        const int before = facade_->count(ombrel::kSetWireLess);
        // The call lasts as long as it is held, which stands for the time the Wi-Fi dialog is
        // open.
        facade_->hold(true);
        d->wireless_button()->click();
        if (*c.url) {
            ASSERT_TRUE(
                WaitFor([&] { return facade_->count(ombrel::kSetWireLess) == before + 1; }));
            EXPECT_FALSE(d->body()->isEnabled()) << "while the Wi-Fi dialog is open";
            EXPECT_EQ(facade_->property(ombrel::kUrl), c.url);
            facade_->hold(false);
            ASSERT_TRUE(WaitFor([&] { return d->body()->isEnabled(); }));
        } else {
            // Nothing should have been started. Queued work still gets a turn, so that a wrong
            // call would be counted below.
            QCoreApplication::processEvents();
            facade_->hold(false);
            EXPECT_EQ(facade_->count(ombrel::kSetWireLess), before);
        }
        d->done(0);
        ASSERT_TRUE(WaitFor([&] { return !d; }));
    }
}

// A device that still has its factory password asks for a new one when it
// is activated; not for the demonstration account, which is told why.
TEST_F(Container, TheDemoAccountGetsNoFactoryPasswordPrompt) {
    auto list = ListOfOne(corvane::account::kStateFactoryPassword);
    list->SelectRow(0);
    // A person who types a new password whenever asked for one.
    int prompts = 0;
    // The prompt is modal and blocks OpenSelectedDevice in an event loop of its own. Timers still
    // fire inside that loop, so this one can answer it.
    QTimer person;
    person.setInterval(10);
    QObject::connect(&person, &QTimer::timeout, [&] {
        // The cast gives null when no modal window is open or when it is of another type, and then
        // the tick does nothing.
        auto* prompt =
            qobject_cast<corvane::shell::CModifyPwdDlg*>(QApplication::activeModalWidget());
        if (!prompt) return;
        ++prompts;
        prompt->NewEdit()->setText("new-pw");
        prompt->AgainEdit()->setText("new-pw");
        prompt->accept();
    });
    person.start();
    // The demonstration account comes first, so the prompts and password calls can be compared
    // with plain 0 and then 1.
    for (const uint8_t demo : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(demo));
        corvane::app::g_demoAccount = demo;
        const size_t before = notices_.count();
        // Returns only after a prompt has been answered, so the count of prompts can be read right
        // away.
        list->OpenSelectedDevice();
        if (demo) {
            EXPECT_EQ(prompts, 0);
            ASSERT_EQ(notices_.count(), before + 1);
            EXPECT_EQ(LastNotice(), Text("Down.Function"));
            QCoreApplication::processEvents();
            EXPECT_EQ(facade_->count(ombrel::kModifyPwd), 0);
        } else {
            EXPECT_EQ(prompts, 1) << "any other account is asked";
            EXPECT_TRUE(WaitFor([&] { return facade_->count(ombrel::kModifyPwd) == 1; }));
        }
    }
    person.stop();
    // Waits until the list can be used again, so it is not destroyed while the password change is
    // still under way.
    EXPECT_TRUE(WaitFor([&] { return list->isEnabled(); }));
}

// The device list loaded again while the container is open, another device
// now in its record: the failed connection is not marked on that device.
TEST_F(Container, AFailedConnectionIsNotMarkedOnAnotherDevice) {
    auto list = ListOfOne(2);
    const auto opened = OpenFailing(*list);
    const int32_t record = opened.first;
    QPointer<ds::DeviceSettingsDialog> d = opened.second;
    // Fatal, because the record is used as an index just below.
    ASSERT_GE(record, 0);
    ASSERT_TRUE(d);
    corvane::account::RemoteInfo& r = *corvane::account::g_remoteInfos.at(record);
    // Changed before the event loop runs again, so the third failure is reported to a record that
    // already belongs to another SN.
    r.SN = "SN-OTHER";
    r.State = 1;
    ASSERT_TRUE(WaitFor([&] { return !d; }));
    // With the first device still in the record this would become kStateSettingsFailed, as the
    // next test shows.
    EXPECT_EQ(r.State, 1);
    list.reset();
}

TEST_F(Container, DeviceListOpensItAndLearnsOfAFailedConnection) {
    auto list = ListOfOne(2);
    const auto opened = OpenFailing(*list);
    const int32_t record = opened.first;
    QPointer<ds::DeviceSettingsDialog> d = opened.second;
    ASSERT_GE(record, 0);
    // Searched again after the second click, because each opening makes a new dialog and the old
    // pointer is null by then.
    auto find = [&] { return list->findChild<ds::DeviceSettingsDialog*>(); };
    ASSERT_TRUE(d) << "the settings button opened the container";
    ASSERT_TRUE(WaitFor([&] { return !d; }));
    EXPECT_EQ(corvane::account::g_remoteInfos.at(record)->State,
              corvane::account::kStateSettingsFailed);
    EXPECT_EQ(facade_->property(ombrel::kUrl), "SN1") << "an account-only device by its SN";

    // The record is marked as failed at this point, and the button must still open the device and
    // connect at the first attempt.
    facade_->set_connect_results({0});
    list->settings_button()->click();
    d = find();
    ASSERT_TRUE(d);
    ASSERT_TRUE(WaitFor([&] { return d->connected(); }));
    d->done(0);
    ASSERT_TRUE(WaitFor([&] { return !d; }));
    list.reset();
}

}  // namespace
}  // namespace devsettings_test
