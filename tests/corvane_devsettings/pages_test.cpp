// The LAN, time, device information and initialise pages over a scripted
// facade: what they show of the device's files and answers, and the exact
// records they send.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "corvane/controls/png_button.h"
#include "corvane/devsettings/device_info_page.h"
#include "corvane/devsettings/init_page.h"
#include "corvane/devsettings/lan_page.h"
#include "corvane/devsettings/settings_records.h"
#include "corvane/devsettings/time_page.h"
#include "corvane/devsettings/time_text.h"
#include "tests/corvane_devsettings/devsettings_fixture.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/files.h"

namespace devsettings_test {
namespace {

using ds::MenuGroup;
using ds::PageSlot;

// Drives the settings pages of a connected dialog through their widgets and checks both what they
// display and what reaches the scripted facade. A test first loads the facade with files or
// replies, then opens the dialog, waits until the page has read them, and acts on it. Results come
// back through signals, so spies are set up before the click and waited on before the facade's
// records or the last notice are read. Expected records are built by hand from zero-padded text
// fields and little-endian numbers, which keeps them independent of the encoder under test.
ds::Bytes Field(std::string_view text, size_t size) {
    ds::Bytes out(size, 0);
    std::copy(text.begin(), text.end(), out.begin());
    return out;
}

// Adds helpers that hand out a page only after its first read has finished. A test that touched
// the fields earlier would race with the values arriving from the facade.
class Pages : public SettingsTest {
protected:
    // Opens the network group to start the read, then waits for it. The wait is an EXPECT because
    // ASSERT can only be used in a function returning void, so after a timeout the page is still
    // returned and the test goes on.
    ds::LanSettingsPage* LanPage(ds::DeviceSettingsDialog* d) {
        d->OpenGroup(MenuGroup::kNetwork);
        auto* lan = static_cast<ds::LanSettingsPage*>(d->page(PageSlot::kLan));
        EXPECT_TRUE(WaitFor([&] { return lan->fetched(); }));
        return lan;
    }
    // "1" or "0" per address field, address to secondary DNS: enabled.
    static std::string EnabledFields(const ds::LanSettingsPage* lan) {
        // With a DHCP address and typed DNS servers the result is "00011": address, mask and
        // gateway locked, both DNS fields open.
        std::string out;
        for (ds::NetAddress a : {ds::kIp, ds::kNetMask, ds::kGateway, ds::kMainDns, ds::kSecondDns})
            out += lan->address(a)->isEnabled() ? '1' : '0';
        return out;
    }
    // Shows the time page by its slot and waits as LanPage does; the returned page belongs to the
    // dialog and is not for the test to delete.
    ds::TimeSettingsPage* TimePage(ds::DeviceSettingsDialog* d) {
        d->ShowSlot(PageSlot::kTime);
        auto* time = static_cast<ds::TimeSettingsPage*>(d->page(PageSlot::kTime));
        EXPECT_TRUE(WaitFor([&] { return time->fetched(); }));
        return time;
    }
};

// Applies the page unedited, so the record has to carry exactly what the device's file said, apart
// from numbers the page translates: DNS type 2 in the file becomes entry 1 and is sent as 1.
TEST_F(Pages, LanApplySendsTheRecordOfTheFile) {
    facade_->set_net_file(std::string(kNetFileA));
    auto* d = OpenConnected(0);
    auto* lan = LanPage(d);
    EXPECT_EQ(lan->ip_type()->currentIndex(), 0);
    EXPECT_EQ(lan->dns_type()->currentIndex(), 1) << "DNS type 2 selects the DHCP entry";
    EXPECT_EQ(lan->address(ds::kIp)->text(), "192.168.1.10");
    // The spy must exist before the click, or an early signal would be missed and the wait would
    // run out.
    QSignalSpy applied(lan, &ds::LanSettingsPage::Applied);
    ASSERT_TRUE(lan->apply_button()->isEnabled());
    lan->apply_button()->click();
    ASSERT_TRUE(WaitFor([&] { return applied.count() == 1; }));
    const auto sent = facade_->records(ombrel::kSetKVNetInfo);
    ASSERT_EQ(sent.size(), 1u);
    // Two little-endian 16-bit numbers open the record: address type 0, then DNS type 1.
    ds::Bytes expected = {0x00, 0x00, 0x01, 0x00};
    for (std::string_view text :
         {"192.168.1.10", "255.255.255.0", "192.168.1.1", "8.8.8.8", "8.8.4.4"}) {
        const ds::Bytes f = Field(text, 16);
        expected.insert(expected.end(), f.begin(), f.end());
    }
    // Port 8080 is 0x1F90, low byte first. With it the record is 2 + 2 + 5 * 16 + 2 = 86 bytes.
    expected.push_back(0x90);
    expected.push_back(0x1F);
    EXPECT_EQ(sent[0], expected);
    EXPECT_EQ(LastNotice(), Text("InitSet.BTTsetsuc"));
}

// Each case spoils a single field of an otherwise valid page, so the notice shown can only come
// from that field. The mask case is a well-formed address whose bits are not one unbroken run,
// hence its own message.
TEST_F(Pages, LanRefusesBadPortsAndAddressesAndSendsNothing) {
    facade_->set_net_file(std::string(kNetFileA));
    auto* d = OpenConnected(0);
    auto* lan = LanPage(d);
    struct Case {
        ds::NetAddress field;  // kNetAddressCount: the port
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {ds::kNetAddressCount, "70000", "LocalSet.BadPort"},
        {ds::kNetAddressCount, "http", "LocalSet.BadPort"},
        {ds::kNetAddressCount, "0", "LocalSet.BadPort"},
        {ds::kIp, "192.168.1", "LocalSet.BadAddress"},
        {ds::kGateway, "1.2.3.4.5", "LocalSet.BadAddress"},
        {ds::kNetMask, "255.0.255.0", "LocalSet.BadMask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Reloads the good values first; otherwise the bad text of the previous case would still
        // be there and could be the one reported.
        lan->ShowNetInfo(platform::ini::IniDocument(kNetFileA));
        QLineEdit* edit = c.field == ds::kNetAddressCount ? lan->port() : lan->address(c.field);
        edit->setText(QString::fromLatin1(c.text));
        // Taken before Apply, so that one refusal is seen to give exactly one notice, not one for
        // each field.
        const size_t notices = notices_.count();
        lan->Apply();
        // Runs whatever is already queued, so that a late second notice would be counted as well.
        QCoreApplication::processEvents();
        ASSERT_EQ(notices_.count(), notices + 1);
        EXPECT_EQ(LastNotice(), Text(c.message));
    }
    // Checked once after the loop: the facade keeps its records for the whole test, so a send from
    // any case would show here.
    EXPECT_TRUE(facade_->records(ombrel::kSetKVNetInfo).empty());
}

// Walks through the combinations of address type and DNS type as a person would choose them. Entry
// 0 is the fixed or typed choice and entry 1 is DHCP in both lists.
TEST_F(Pages, LanAddressTypeEnablesTheFieldsItGoverns) {
    facade_->set_net_file(std::string(kNetFileA));
    auto* d = OpenConnected(0);
    auto* lan = LanPage(d);
    auto choose = [](QComboBox* combo, int entry) {
        combo->setCurrentIndex(entry);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // helper emits it to set off the page's reaction.
        emit combo->activated(entry);
    };
    auto enabled = [lan] { return EnabledFields(lan); };
    EXPECT_EQ(enabled(), "11111") << "a fixed address keeps its DNS whatever its type";
    choose(lan->ip_type(), 1);
    EXPECT_EQ(enabled(), "00000") << "DHCP gives the address and, here, the DNS servers";
    // Typed DNS servers stay possible under a DHCP address, so only the last two fields open.
    choose(lan->dns_type(), 0);
    EXPECT_EQ(enabled(), "00011");
    choose(lan->ip_type(), 0);
    // Back to a fixed address with DNS on DHCP: the address type wins and all five fields are
    // open, as at the start.
    choose(lan->dns_type(), 1);
    EXPECT_EQ(enabled(), "11111");
}

// What the device says goes for the fields as the person's choice does.
TEST_F(Pages, LanFieldsFollowTheAddressTypeTheDeviceSends) {
    // Covers the same rule when the types arrive in the file, with no activated signal from the
    // test. Locking a field must not clear it: the address is still shown under DHCP.
    const struct {
        const char* types;
        const char* enabled;
    } cases[] = {
        {"IpType=1\r\nDnsType=1\r\n", "00000"},
        {"IpType=1\r\nDnsType=0\r\n", "00011"},
        {"IpType=0\r\nDnsType=1\r\n", "11111"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.types);
        facade_->set_net_file("[KVNetInfo]\r\n" + std::string(c.types) +
                              "cIp=192.168.1.10\r\ncNetMask=255.255.255.0\r\n"
                              "cGateway=192.168.1.1\r\ncMDns=8.8.8.8\r\ncSDns=8.8.4.4\r\n"
                              "chttpPort=80\r\n");
        // The flag is a global that outlives the dialog, so it is set anew before each round opens
        // one.
        ds::g_netReadPending = 1;
        auto* d = OpenConnected(0);
        auto* lan = LanPage(d);
        EXPECT_EQ(EnabledFields(lan), c.enabled);
        EXPECT_EQ(lan->address(ds::kIp)->text(), "192.168.1.10") << "the values stay shown";
        // Closes this round's dialog before the next one is opened on a different file.
        d->done(0);
    }
}

// Follows the time file to the screen and back into the 124-byte record without an edit, so both
// the current time and the set time in the record equal the file's.
TEST_F(Pages, TimeShowsTheFileAndSendsItsRecord) {
    facade_->set_time_file(std::string(kTimeFile));
    auto* d = OpenConnected(0);
    auto* time = TimePage(d);
    EXPECT_EQ(time->device_time()->text(), "2014-05-06  09:03:07");
    // The file's mode 4 selects entry 1, the time server; the record below must carry the device's
    // 4 again, not the entry number.
    EXPECT_EQ(time->mode()->currentIndex(), 1);
    EXPECT_EQ(time->zone()->currentIndex(), 57);
    EXPECT_EQ(time->server()->text(), "pool.ntp.org");
    QSignalSpy applied(time, &ds::TimeSettingsPage::Applied);
    time->apply_button()->click();
    ASSERT_TRUE(WaitFor([&] { return applied.count() == 1; }));
    const auto sent = facade_->records(ombrel::kSetKVTimeInfo);
    ASSERT_EQ(sent.size(), 1u);
    // 2014 is 0x07DE, low byte first, followed by one byte each for month, day, hour, minute and
    // second; a zero byte fills the time up to 8.
    const ds::Bytes when = {0xDE, 0x07, 0x05, 0x06, 0x09, 0x03, 0x07, 0x00};
    ds::Bytes expected = when;
    // In order: mode 4, zone 57 (0x39), the set time, the server in 48 bytes, interval 1 and the
    // zone's offset text in 48 bytes. That makes 8 + 4 + 4 + 8 + 48 + 4 + 48 = 124.
    for (const ds::Bytes& part :
         {ds::Bytes{0x04, 0, 0, 0}, ds::Bytes{0x39, 0, 0, 0}, when, Field("pool.ntp.org", 48),
          ds::Bytes{0x01, 0, 0, 0}, Field(ds::GmtOffsetText(Text(ds::kTimeZoneKeys[57])), 48)})
        expected.insert(expected.end(), part.begin(), part.end());
    ASSERT_EQ(expected.size(), ds::kTimeInfoBytes);
    EXPECT_EQ(sent[0], expected);
    EXPECT_EQ(LastNotice(), Text("DeviceVideo.BTTsetsuc"));
}

// The device knows more mode numbers than the page has entries, so a mode may be sent back as a
// different number: 0 selects the by-hand entry and leaves as kTimeModeByHand. Zone 77 lies beyond
// the last zone, 74, and falls back to entry 0.
TEST_F(Pages, TimeModesAndZonesTheDeviceSends) {
    facade_->set_time_file(std::string(kTimeFile));
    auto* d = OpenConnected(0);
    auto* time = TimePage(d);
    const struct {
        const char* mode;
        const char* area;
        int entry;
        int zone;
        int32_t sent_mode;
    } cases[] = {
        {"2", "8", 0, 8, ds::kTimeModeByHand},
        {"4", "77", 1, 0, ds::kTimeModeServer},
        {"0", "74", 0, 74, ds::kTimeModeByHand},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string file(kTimeFile);
        // The lengths 10 and 11 are those of "timeMode=4" and "timeArea=57", so kTimeFile must
        // keep exactly these values; if the text were not found, replace would throw.
        file.replace(file.find("timeMode=4"), 10, std::string("timeMode=") + c.mode);
        file.replace(file.find("timeArea=57"), 11, std::string("timeArea=") + c.area);
        time->ShowTimeInfo(platform::ini::IniDocument(file), true);
        EXPECT_EQ(time->mode()->currentIndex(), c.entry);
        EXPECT_EQ(time->zone()->currentIndex(), c.zone);
        // Collect builds the settings from the widgets without sending, which lets the loop check
        // the translation with no wait for the facade.
        const std::optional<ds::TimeSettings> s = time->Collect();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->mode, c.sent_mode);
        EXPECT_EQ(s->area, c.zone);
    }
}

// Typed times are used only in by-hand mode with the computer's time switched off, so both are
// arranged before anything is typed.
TEST_F(Pages, TimeRefusesATypedTimeThatIsNoMoment) {
    facade_->set_time_file(std::string(kTimeFile));
    auto* d = OpenConnected(0);
    auto* time = TimePage(d);
    time->mode()->setCurrentIndex(0);
    // Stands for the user's choice, since setCurrentIndex alone does not emit activated.
    emit time->mode()->activated(0);
    time->use_pc_time()->setChecked(false);
    EXPECT_EQ(time->typed_time()->text(), "2014-05-06  09:03:07") << "the device's set time";
    // A day February lacks, an hour past 23, and text with no numbers at all: the first two have
    // the right shape and fail only on their values.
    for (const char* typed : {"2014-2-30 1:2:3", "2014-5-6 25:0:0", "yesterday"}) {
        time->typed_time()->setText(QString::fromLatin1(typed));
        time->Apply();
        EXPECT_EQ(LastNotice(), Text("SetTime.BadTime")) << typed;
    }
    // A leap day is a real moment and is accepted, with a single space between date and time
    // although the page itself writes two.
    time->typed_time()->setText("2020-02-29 23:59:58");
    const std::optional<ds::TimeSettings> s = time->Collect();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->set, (ds::DeviceDateTime{2020, 2, 29, 23, 59, 58}));
    // Only the set time follows the typed text; the current time stays the one read from the
    // device's file.
    EXPECT_EQ(s->now, (ds::DeviceDateTime{2014, 5, 6, 9, 3, 7}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(facade_->records(ombrel::kSetKVTimeInfo).empty());
}

// The cases run in order on one page, and the second depends on the first: replies of "1" leave
// the rows as they were, so it expects the first case's values.
TEST_F(Pages, DeviceInformationRowsAndReplies) {
    // The device counts its storage in megabytes; the rows write it with
    // its unit, as every size of the client is written.
    const struct {
        // Handed out one per read; once they run out, the facade repeats kBaseInfo. A case that
        // must not see that reply therefore lists enough answers for the page's repeated reads.
        std::deque<std::string> replies;
        std::string serial;  // after the read
        std::string type;
        std::string storage;
        std::string free;
    } cases[] = {
        {{kBaseInfo}, "ABC123", "IPC", "100.00 MB", ""},  // 40000: out of range
        // Still not ready: unchanged.
        {{"1", "1", "1", "1", "1", "1", "1"}, "ABC123", "IPC", "100.00 MB", ""},
        {{"1", "", "#i#v#u#S9#m#n#f#1#2#8192#0"}, "S9", "Dvr", "8.00 GB", "0 KB"},
        {{"#i#v#u#S9#m#n#f#1#2#32767#1023"}, "S9", "Dvr", "31.99 GB", "1023.00 MB"},
        {{"", "", "", "", "", "", ""}, "", "", "", ""},  // no connection: every row empty
    };
    // An empty queue makes the facade answer with the fixed reply set next, however often the page
    // asks while opening.
    facade_->set_base_infos({});
    facade_->set_base_info(kBaseInfo);
    auto* d = OpenConnected(0);
    auto* info = static_cast<ds::DeviceInfoPage*>(d->page(PageSlot::kDeviceInfo));
    ASSERT_TRUE(WaitFor([&] { return info->value(ds::kSerial)->text() == "ABC123"; }));
    // Sizes change unit at 1024: 8192 MB is 8.00 GB and 1023 MB stays in MB. The value is cut, not
    // rounded: 32767 / 1024 is 31.999 and shows as 31.99.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        facade_->set_base_infos(c.replies);
        // A new spy for each case counts only the load this refresh starts, not those of earlier
        // cases.
        QSignalSpy loaded(info, &ds::DeviceInfoPage::Loaded);
        info->refresh_button()->click();
        ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }));
        EXPECT_EQ(info->value(ds::kSerial)->text().toStdString(), c.serial);
        EXPECT_EQ(info->value(ds::kDeviceType)->text().toStdString(), c.type);
        EXPECT_EQ(info->value(ds::kStorageSize)->text().toStdString(), c.storage);
        EXPECT_EQ(info->value(ds::kFreeStorage)->text().toStdString(), c.free);
    }
    // The last case had no connection, and the row without a column in the table must be empty
    // too.
    EXPECT_EQ(info->value(ds::kChannels)->text(), "");
}

// The device's base information is shown as typed: markup in it opens
// nothing.
TEST_F(Pages, DeviceInformationShowsMarkupAsTyped) {
    test_support::TempDir dir;
    // The trap notices when its path is opened. The image tag points at it, so a label that took
    // the text for rich text would open it while loading the picture.
    test_support::FifoTrap trap(dir / "trap");
    const std::string markup = "<img src='" + trap.path().string() + "'>";
    facade_->set_base_infos({});
    // The markup stands in the fourth and sixth parts, serial number and device name, so two
    // separate rows are put to the test.
    facade_->set_base_info("#kv_id12#Version-2.0#usr#" + markup + "#00:11:22:33:44:55#" + markup +
                           "#V1.0#0#33#100#40000");
    auto* d = OpenConnected(0);
    auto* info = static_cast<ds::DeviceInfoPage*>(d->page(PageSlot::kDeviceInfo));
    ASSERT_TRUE(WaitFor([&] { return info->value(ds::kSerial)->text().toStdString() == markup; }));
    d->show();
    // Grabbing renders the whole dialog into a pixmap, so the labels are really laid out and
    // painted before the trap is looked at.
    d->grab();
    EXPECT_FALSE(trap.sprung());
}

// Runs each command with a success and a failure answer. Zero is success here, and any restart or
// reset goes out as a record, while formatting is a call of its own with no bytes to compare.
TEST_F(Pages, InitialiseReportsZeroAsSuccess) {
    auto* d = OpenConnected(0);
    d->ShowSlot(PageSlot::kInitialise);
    auto* init = static_cast<ds::InitialisePage*>(d->page(PageSlot::kInitialise));
    // What cannot be undone is named on its button.
    EXPECT_EQ(init->button(ds::InitCommand::kRestart)->text().toStdString(), "Restart");
    EXPECT_EQ(init->button(ds::InitCommand::kFactoryReset)->text().toStdString(), "Reset");
    EXPECT_EQ(init->button(ds::InitCommand::kFormatSd)->text().toStdString(), "Format");
    // A pointer resting on the one verb is told the whole command.
    EXPECT_EQ(init->button(ds::InitCommand::kFactoryReset)->toolTip().toStdString(),
              Text("InitSet.BEShuifu"));
    EXPECT_EQ(init->button(ds::InitCommand::kFormatSd)->toolTip().toStdString(),
              Text("InitDevInfo.SDinitIn"));
    const struct {
        ds::InitCommand command;
        int32_t result;
        const char* key;
        // The little-endian command word, 0 for restart and 1 for factory reset; empty for the
        // format command, which adds no kSetKVInitSet record.
        ds::Bytes record;
    } cases[] = {
        {ds::InitCommand::kRestart, 0, "InitSet.BTTsetsuc", {0, 0, 0, 0}},
        {ds::InitCommand::kRestart, 1, "InitSet.BTTsetfail", {0, 0, 0, 0}},
        {ds::InitCommand::kFactoryReset, 0, "InitSet.BTTsetsuc", {1, 0, 0, 0}},
        {ds::InitCommand::kFactoryReset, 1, "InitSet.BTTsetfail", {1, 0, 0, 0}},
        {ds::InitCommand::kFormatSd, 0, "InitSet.BTTsetsuc", {}},
        {ds::InitCommand::kFormatSd, 1, "InitSet.BTTsetfail", {}},
    };
    // The commands ask before they run; without a Yes nothing would be sent and the wait for
    // Reported would time out.
    notices_.answer_with(platform::ui::NoticeAnswer::kYes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        facade_->set_set_result(c.result);
        // The facade's records pile up across the cases, so each case compares with the number
        // before its click.
        const size_t records = facade_->records(ombrel::kSetKVInitSet).size();
        QSignalSpy reported(init, &ds::InitialisePage::Reported);
        init->button(c.command)->click();
        ASSERT_TRUE(WaitFor([&] { return reported.count() == 1; }));
        // The second argument of Reported is the language key, checked apart from the notice,
        // which holds the translated text.
        EXPECT_EQ(reported.at(0).at(1).toString().toStdString(), c.key);
        EXPECT_EQ(LastNotice(), Text(c.key));
        const auto sent = facade_->records(ombrel::kSetKVInitSet);
        if (!c.record.empty()) {
            ASSERT_EQ(sent.size(), records + 1);
            EXPECT_EQ(sent.back(), c.record);
        }
    }
    // Answering No sends nothing.
    notices_.answer_with(platform::ui::NoticeAnswer::kNo);
    // Records from the loop above are still held, so the refusal is checked as no growth instead
    // of an empty list.
    const size_t records = facade_->records(ombrel::kSetKVInitSet).size();
    init->button(ds::InitCommand::kRestart)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(facade_->records(ombrel::kSetKVInitSet).size(), records);
}

TEST_F(Pages, DemoAccountCannotInitialise) {
    // Set before the dialog opens, so the page is built with the demo account already in force.
    corvane::app::g_demoAccount = 1;
    auto* d = OpenConnected(0);
    auto* init = static_cast<ds::InitialisePage*>(d->page(PageSlot::kInitialise));
    notices_.answer_with(platform::ui::NoticeAnswer::kYes);
    for (auto command :
         {ds::InitCommand::kRestart, ds::InitCommand::kFactoryReset, ds::InitCommand::kFormatSd}) {
        EXPECT_FALSE(init->button(command)->isEnabled());
        // Clicking a disabled button does nothing in Qt, so Run is called directly to show that
        // the command itself refuses, even with Yes waiting as the answer.
        init->Run(command);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(facade_->records(ombrel::kSetKVInitSet).empty());
    // Formatting leaves no record in the facade, so only the call count can show that it did not
    // happen.
    EXPECT_EQ(facade_->count(ombrel::kSetSDKFormat), 0);
}

}  // namespace
}  // namespace devsettings_test
