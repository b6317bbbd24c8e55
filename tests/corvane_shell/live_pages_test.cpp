// The pages of the live view working together over a recording stand-in for
// the facade: a press in the wall asks the device list's play-state probe,
// the selected device's channels reach the picker, a channel button opens
// the device on that channel, and the settings page's folders and added
// devices reach the facade and the device list.
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/channels/channel_picker.h"
#include "corvane/controls/png_button.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/live/facade_control.h"
#include "corvane/live/live_panel.h"
#include "corvane/live/tool_strip.h"
#include "corvane/settings/system_settings_page.h"
#include "corvane/shell/pages/live_page_links.h"
#include "ombrel/ombrel.h"
#include "platform/base/ini.h"
#include "tests/corvane_shell/shell_fixture.h"
#include "tests/support/qt_waits.h"

namespace corvane::shell {
namespace {

namespace am = platform::automation;

// One method call and the device properties it was made with.
struct MethodCall {
    am::DispId dispid;
    std::string url;
    // The channel last put before the call, or -1 when none had been put, so a call made without a
    // channel can be told from one on channel 0.
    int32_t channel;
};

// Keeps the properties put into it and every method called; answers 1.
class RecordingFacade : public am::Dispatch {
public:
    // The wall is an empty widget without a parent, owned here, so presses can be sent to it
    // without a real player behind it.
    RecordingFacade() : wall_(std::make_unique<QWidget>()) {}
    std::span<const am::Member> members() const override { return {}; }
    QWidget* widget() override { return wall_.get(); }
    // A put overwrites the stored value; every other kind is recorded as a method call with the
    // url and channel in force at that moment, so a later put does not alter an earlier record.
    // The lock lets calls arrive on another thread while a test reads the records. A put must
    // carry a value, as args[0] is read unchecked.
    am::Result invoke(am::DispId id, am::Kind kind, am::Args args) override {
        std::lock_guard lock(mutex_);
        if (kind == am::Kind::Put) {
            properties_[id] = args[0];
            return {};
        }
        // Looked up with find, not operator[], so that a channel never put is not inserted and
        // gives -1. The url's operator[] may insert an entry in the next statement, which leaves
        // this iterator valid in a std::map.
        const auto channel = properties_.find(ombrel::kChannel);
        calls_.push_back({id, properties_[ombrel::kUrl].str(),
                          channel == properties_.end() ? -1 : channel->second.i4()});
        return am::Variant(int32_t{1});
    }
    // Hands out copies in the order the calls were made, so the caller can look at them after the
    // lock is released; empty when the method was never called.
    std::vector<MethodCall> calls_of(am::DispId id) {
        std::lock_guard lock(mutex_);
        std::vector<MethodCall> out;
        for (const MethodCall& c : calls_)
            if (c.dispid == id) out.push_back(c);
        return out;
    }
    // Not const, because asking for a property never put inserts an empty variant for it.
    std::string property(am::DispId id) {
        std::lock_guard lock(mutex_);
        return properties_[id].str();
    }

private:
    std::mutex mutex_;
    std::vector<MethodCall> calls_;
    std::map<am::DispId, am::Variant> properties_;
    std::unique_ptr<QWidget> wall_;
};

// Builds the four pages as one linked set over the recording facade, with a two-camera account
// list on disk and a canned probe tester, so each test acts on one page and looks for the effect
// on another or on the facade.
class LivePagesTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        app::g_cloudLogin = 1;
        app::g_cloudOnline = 1;
        app::g_accountUser = "u";
        account::g_remoteInfos.set_count(-1);
        account::g_lanRemoteInfos.set_count(-1);
        // A camera of four channels and a single-channel one, both known
        // from the account's list only.
        test_support::write_text(
            DataFile("rduan.xsf"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket>"
            "<Remote RemoteID=\"1\" RemoteName=\"one\" SN=\"SNONE\" ViewUser=\"admin\" "
            "ViewUserPwd=\"p\" DevNum=\"1\"/>"
            "<Remote RemoteID=\"4\" RemoteName=\"four\" SN=\"SNFOUR\" ViewUser=\"admin\" "
            "ViewUserPwd=\"p\" DevNum=\"4\"/>"
            "</SPPacket>");
        // The panel's control takes ownership of the facade; the raw pointer is taken before the
        // move so the tests can still read the records.
        auto fake = std::make_unique<RecordingFacade>();
        facade_ = fake.get();
        live_ = std::make_unique<live::LivePanel>(
            nullptr, std::make_unique<live::FacadeControl>(std::move(fake)));
        devices::DeviceListPanelOptions options;
        // Asks live_ at each call instead of keeping the facade, so live_ must be alive whenever
        // the list calls this.
        options.facade = [this] { return live_->facade(); };
        // Every target gets the same answer at once, so no test depends on a device being
        // reachable.
        options.tester = [](const devices::ProbeTarget&) { return 2; };
        options.probe_threads = 1;
        options.list_retry_ms = 20;
        list_ = std::make_unique<devices::DeviceListPanel>(nullptr, std::move(options));
        picker_ = std::make_unique<channels::ChannelPicker>(nullptr, QSize(1920, 1080),
                                                            DataFile("ChannelNum.xin"));
        settings_ = std::make_unique<settings::SystemSettingsPage>(nullptr);
        // The links get bare pointers, so all four pages have to exist by now.
        LinkLivePages({live_.get(), list_.get(), picker_.get(), settings_.get()});
    }
    void TearDown() override {
        // Pages go in the reverse order of their making. The list has to go before live_, since
        // its facade option reads live_.
        settings_.reset();
        picker_.reset();
        list_.reset();
        live_.reset();
        account::g_remoteInfos.set_count(-1);
        // The selection is global and would otherwise carry over into the next test.
        app::g_selectedDevice = -1;
        ShellTest::TearDown();
    }
    // The row of the first listed device with this serial number, or -1 while it is not listed;
    // callers wait for the list to load first.
    int Row(const std::string& sn) const {
        const std::vector<ListedDevice> listed = list_->ListedDevices();
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i].sn.toStdString() == sn) return static_cast<int>(i);
        return -1;
    }

    // Owned through live_; dangling once live_ is reset.
    RecordingFacade* facade_ = nullptr;
    std::unique_ptr<live::LivePanel> live_;
    std::unique_ptr<devices::DeviceListPanel> list_;
    std::unique_ptr<channels::ChannelPicker> picker_;
    std::unique_ptr<settings::SystemSettingsPage> settings_;
};

TEST_F(LivePagesTest, APressInTheWallAsksWhetherThePanePlays) {
    live_->resize(400, 300);
    live_->show();
    QTest::mousePress(facade_->widget(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(facade_->widget(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !facade_->calls_of(ombrel::kIsPlay).empty(); },
                                test_support::kQtWaitLimitMs));
}

TEST_F(LivePagesTest, TheSelectedDevicesChannelsReachThePickerWhichOpensTheChosenOne) {
    // Rows exist only after the list has loaded, and Row would give -1 before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list_->loaded() && list_->tests_idle(); },
                                test_support::kQtWaitLimitMs));
    const struct {
        std::string sn;
        // The camera with DevNum 4 enables buttons 0 to 3; the one with DevNum 1 enables none, not
        // one.
        int enabled;  // channel buttons enabled, from the first
    } cases[] = {{"SNFOUR", 4}, {"SNONE", 0}, {"SNFOUR", 4}};
    // Going four, one, four shows that the buttons are switched off again as well as on, and
    // leaves SNFOUR selected for the click below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sn);
        list_->SelectRow(Row(c.sn));
        for (int i = 0; i < channels::kPickerChannels; ++i)
            EXPECT_EQ(picker_->channel_button(i)->isEnabled(), i < c.enabled) << i;
    }
    // Set up before the click, so that the signal cannot be missed.
    QSignalSpy opened(list_.get(), &devices::DeviceListPanel::DeviceOpened);
    // Button 2 is the third one; its zero-based index is the channel expected in the play call.
    QTest::mouseClick(picker_->channel_button(2), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, test_support::kQtWaitLimitMs));
    const std::vector<MethodCall> plays = facade_->calls_of(ombrel::kPlay);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].url, "SNFOUR");
    EXPECT_EQ(plays[0].channel, 2);
}

// One layout in force, whichever page chose it: the tool strip's menu checks
// it and the device list's layout button shows it in its picture.
TEST_F(LivePagesTest, TheLayoutInForceIsCheckedInTheMenuAndShownOnTheLayoutButton) {
    live::ToolStrip strip(nullptr, live_.get());
    QMenu* layouts = strip.layout_menu();
    // Joins the texts of all checked actions, so two checked at once would read like "1 * 1|2 * 2"
    // and fail, as would none.
    const auto checked = [&] {
        // The menu looks again as it opens.
        QMetaObject::invokeMethod(layouts, "aboutToShow");
        QStringList on;
        for (QAction* action : layouts->actions())
            if (action->isChecked()) on << action->text();
        return on.join(QLatin1Char('|')).toStdString();
    };
    // The list is never shown in this test, so isVisible would be false for both buttons; isHidden
    // tells which one was explicitly hidden. grab paints the button even though it is not on
    // screen.
    const auto shown_picture = [&] {
        controls::PngButton* shown = list_->four_panes_button()->isHidden()
                                         ? list_->one_pane_button()
                                         : list_->four_panes_button();
        return shown->grab().toImage();
    };
    const auto picture = [](const char* name) {
        controls::PngButton button;
        EXPECT_TRUE(button.LoadSkinPng(name)) << name;
        return button.grab().toImage();
    };
    const struct {
        const char* step;
        std::function<void()> act;
        std::string checked;
        const char* picture;
        int32_t panes;
    } steps[] = {
        {"at the start", [] {}, "1 * 1", "\\DownPic\\ScreenOne.png", 1},
        {"menu 3 * 3", [&] { strip.RunCommand(live::kCmdPanes9); }, "3 * 3",
         "\\DownPic\\Screen9.png", 9},
        {"menu 4 * 4", [&] { strip.RunCommand(live::kCmdPanes16); }, "4 * 4",
         "\\DownPic\\Screen16.png", 16},
        {"list's four panes", [&] { list_->four_panes_button()->click(); }, "2 * 2",
         "\\DownPic\\Screen.png", 4},
        {"menu 3 * 3 again", [&] { strip.RunCommand(live::kCmdPanes9); }, "3 * 3",
         "\\DownPic\\Screen9.png", 9},
        {"list's one pane", [&] { list_->one_pane_button()->click(); }, "1 * 1",
         "\\DownPic\\ScreenOne.png", 1},
        {"menu 2 * 2", [&] { strip.RunCommand(live::kCmdPanes4); }, "2 * 2",
         "\\DownPic\\Screen.png", 4},
    };
    // The steps build on each other: each starts from the layout the one before left, so the
    // choice passes from menu to list and back.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(checked(), s.checked);
        EXPECT_EQ(live_->pane_count(), s.panes);
        EXPECT_TRUE(shown_picture() == picture(s.picture)) << s.picture;
    }
    // The four pictures differ, so the comparisons above tell them apart.
    const char* const names[] = {"\\DownPic\\ScreenOne.png", "\\DownPic\\Screen.png",
                                 "\\DownPic\\Screen9.png", "\\DownPic\\Screen16.png"};
    // Compares each pair once: four pictures give six comparisons.
    for (size_t a = 0; a < std::size(names); ++a)
        for (size_t b = a + 1; b < std::size(names); ++b)
            EXPECT_TRUE(picture(names[a]) != picture(names[b])) << names[a] << " " << names[b];
}

// Covers both roads to the facade: the folders read from info.xin, then those saved on the
// settings page, which get there through the links made in SetUp.
TEST_F(LivePagesTest, TheConfiguredFoldersReachTheFacade) {
    const std::filesystem::path snaps = Folder() / "snaps";
    const std::filesystem::path records = Folder() / "records";
    platform::ini::IniFile info(DataFile("info.xin"));
    info.set("Info", "TUPATH", snaps.string());
    info.set("Info", "RECORDPATH", records.string());
    ApplyConfiguredFolders(live_.get());
    // The folders are put through the panel's commands, so the properties are read only once these
    // are idle.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return live_->commands()->Idle(); }, test_support::kQtWaitLimitMs));
    EXPECT_EQ(facade_->property(ombrel::kCapturePath), snaps.string());
    EXPECT_EQ(facade_->property(ombrel::kRecordPath), records.string());

    // The basic tab's new folders.
    settings_->snapshot_box()->setText(QString::fromStdString((Folder() / "snaps2").string()));
    settings_->record_box()->setText(QString::fromStdString((Folder() / "records2").string()));
    settings_->OnSaveFolders();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Idle alone could already hold before the save's commands are taken up, so the new
            // record folder must have arrived too.
            return live_->commands()->Idle() &&
                   facade_->property(ombrel::kRecordPath) == (Folder() / "records2").string();
        },
        test_support::kQtWaitLimitMs));
    EXPECT_EQ(facade_->property(ombrel::kCapturePath), (Folder() / "snaps2").string());
}

}  // namespace
}  // namespace corvane::shell
