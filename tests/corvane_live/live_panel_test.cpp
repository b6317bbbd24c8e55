// The live panel and its tool strip over a recording stand-in for the
// facade: the start-up calls, the strip's commands, the stream workers, the
// pane-layout flags, the wall's pointer rules, the close sequence, and the
// wrapper's lock keeping each device's puts with its own call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/facade_control.h"
#include "corvane/live/live_panel.h"
#include "corvane/live/live_state.h"
#include "corvane/live/tool_strip.h"
#include "ombrel/ombrel.h"
#include "platform/ui/notify.h"
#include "tests/corvane_live/live_fixture.h"

namespace {

namespace am = platform::automation;
using corvane::live::FacadeControl;
using corvane::live::LivePanel;
using corvane::live::ToolStrip;

// Drives a real LivePanel and ToolStrip against a fake facade that logs each invoke, so the tests
// can compare the members and arguments that reach it. Strip commands run on a worker: a test
// clears the log, runs a command, calls settle() and only then reads. The panel's control owns the
// fake, and the fixture keeps a bare pointer that is good only while the panel lives. Cloud mode,
// pane layout and the strip's full-screen flag are globals that outlast a test, so TearDown resets
// them. The last test needs no panel and shares one FacadeControl between two threads.
struct Call {
    am::DispId dispid;
    am::Kind kind;
    std::vector<am::Variant> args;
};

// Counts the double clicks that reach it, and notes how many AboutBox calls
// had been made when it was last resized (`about_boxes` counts them).
class Wall : public QWidget {
public:
    int double_clicks = 0;
    // Atomic because invoke raises it on whichever thread makes the call, outside the facade's
    // mutex.
    std::atomic<int> about_boxes{0};
    // Stays -1 until the first resize, so a wall that was never resized can't pass for one resized
    // after zero calls.
    int about_boxes_at_resize = -1;

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { ++double_clicks; }
    void resizeEvent(QResizeEvent*) override { about_boxes_at_resize = about_boxes.load(); }
};

// Records every call; keeps the stored properties; SetFBL waits until the
// test lets it go; TestPlay answers with the url it was called for.
class FakeFacade : public am::Dispatch {
public:
    FakeFacade() : wall_(std::make_unique<Wall>()) {}

    std::span<const am::Member> members() const override { return {}; }
    QWidget* widget() override { return wall_.get(); }
    Wall* wall() { return wall_.get(); }

    // Logs the call before acting on it, so a SetFBL that is still waiting already shows in
    // calls(). Puts store their value, and methods answer at once except SetFBL.
    am::Result invoke(am::DispId id, am::Kind kind, am::Args args) override {
        {
            // Held for the log entry only: the branches below take the same mutex again, and
            // std::mutex can't be locked twice by one thread.
            std::lock_guard lock(mutex_);
            calls_.push_back({id, kind, {args.begin(), args.end()}});
        }
        if (id == ombrel::kAboutBox) ++wall_->about_boxes;
        if (kind == am::Kind::Put) {
            std::lock_guard lock(mutex_);
            // The last put of a property wins, whichever thread made it. TestPlay relies on this
            // to show whose values were in place.
            properties_[id] = args[0];
            return {};
        }
        if (id == ombrel::kSetFBL) {
            std::unique_lock lock(mutex_);
            ++fbl_running_;
            // The wait gives up the mutex while it sleeps, so fbl_running(), calls() and
            // open_fbl() can still get in.
            released_.wait(lock, [this] { return fbl_open_; });
            --fbl_running_;
            return am::Variant(true);
        }
        if (id == ombrel::kTestPlay) {
            // Give another thread every chance to put its own device now.
            std::this_thread::yield();
            std::lock_guard lock(mutex_);
            return am::Variant(properties_[ombrel::kUrl].str() + "|" +
                               properties_[ombrel::kPwd].str());
        }
        // Any other method answers 1, IsPlay among them; the tests expect the strip to go on from
        // that answer to the command itself.
        return am::Variant(int32_t{1});
    }

    // Returns a copy made under the lock, so a test can walk it while a worker adds further calls.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The methods called, in order, without the puts.
    std::vector<am::DispId> methods() const {
        std::vector<am::DispId> ids;
        for (const Call& c : calls())
            if (c.kind == am::Kind::Method) ids.push_back(c.dispid);
        return ids;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    // Sets the flag under the mutex, so a waiter can't miss it between testing the flag and
    // falling asleep. The flag stays set: later SetFBL calls on this fake no longer wait.
    void open_fbl() {
        {
            std::lock_guard lock(mutex_);
            fbl_open_ = true;
        }
        released_.notify_all();
    }
    int fbl_running() const {
        std::lock_guard lock(mutex_);
        return fbl_running_;
    }

private:
    // Guards the log, the stored properties and the two fbl fields; mutable so that the const
    // readers can lock it.
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool fbl_open_ = false;
    int fbl_running_ = 0;
    std::vector<Call> calls_;
    std::map<am::DispId, am::Variant> properties_;
    std::unique_ptr<Wall> wall_;
};

class Panel : public live_test::LiveFixture {
protected:
    // Builds the panel over a new fake. The start-up calls are made in here, so settings and cloud
    // mode must be in place beforehand, and a test that wants only its own calls clears the log
    // afterwards.
    void make() {
        auto fake = std::make_unique<FakeFacade>();
        // Taken before the move, which leaves `fake` empty.
        fake_ = fake.get();
        panel_ =
            std::make_unique<LivePanel>(nullptr, std::make_unique<FacadeControl>(std::move(fake)));
        strip_ = std::make_unique<ToolStrip>(nullptr, panel_.get());
    }
    void TearDown() override {
        // Lets go of any worker still held in SetFBL before the panel, and the fake with it, is
        // destroyed. The pointer is null when make() was not called or the test dropped the panel
        // itself.
        if (fake_) fake_->open_fbl();
        // The strip was given a bare pointer to the panel, so it goes first.
        strip_.reset();
        panel_.reset();
        corvane::live::SetPaneLayout(0);
        corvane::live::g_stripFullScreen = 0;
        corvane::app::g_cloudMode = 0;
        // Comes last, so the panel is torn down while the folders and language are still set.
        LiveFixture::TearDown();
    }
    // Waits until the panel's command worker has run what was posted.
    void settle() {
        // Waiting runs the Qt event loop for up to five seconds. A timeout marks the test as
        // failed but returns only from settle(); the caller carries on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return panel_->commands()->Idle(); }, 5000));
    }

    FakeFacade* fake_ = nullptr;
    std::unique_ptr<LivePanel> panel_;
    std::unique_ptr<ToolStrip> strip_;
};

TEST_F(Panel, StartsTheFacadeWithOnePaneAndTheRendezvousServerInCloudMode) {
    for (const int cloud : {0, 1}) {
        SCOPED_TRACE(cloud);
        corvane::app::g_cloudMode = cloud;
        auto settings = corvane::config::settings();
        // Set in both rounds, so the empty Sever1 argument in round 0 comes from the cloud mode
        // and not from a blank setting.
        settings.rendezvous = "rv.corvane.invalid";
        corvane::config::set_settings(settings);
        make();
        const std::vector<Call> calls = fake_->calls();
        // Fatal, because the lines below index all five entries.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0].dispid, ombrel::kSetInit);
        EXPECT_EQ(calls[0].args, std::vector<am::Variant>{am::Variant(int32_t{0})});
        EXPECT_EQ(calls[1].dispid, ombrel::kSever1);
        EXPECT_EQ(calls[1].args[0].str(), cloud ? "rv.corvane.invalid" : "");
        EXPECT_EQ(calls[2].dispid, ombrel::kSever2);
        EXPECT_EQ(calls[2].args[0].str(), "");
        EXPECT_EQ(calls[3].dispid, ombrel::kInitServer);
        EXPECT_EQ(calls[4].dispid, ombrel::kShowWindow);
        EXPECT_EQ(calls[4].args, std::vector<am::Variant>{am::Variant(int32_t{1})});
        EXPECT_EQ(panel_->pane_count(), 1);
        EXPECT_FALSE(panel_->full_screen());
        EXPECT_EQ(corvane::live::CurrentFacade(), panel_->facade());
        strip_.reset();
        panel_.reset();
        EXPECT_EQ(corvane::live::CurrentFacade(), nullptr);
        // The fake died with the panel; a pointer left behind would be used by TearDown.
        fake_ = nullptr;
    }
}

TEST_F(Panel, PadZoneFourTogglesCruisingAndTheOtherZonesStopOnRelease) {
    make();
    fake_->clear();
    // Three presses give start, stop, start, which shows that the toggle returns to its first
    // state and doesn't just switch once.
    for (int i = 0; i < 3; ++i)
        strip_->RunCommand(3028);
    settle();
    EXPECT_EQ(fake_->methods(),
              (std::vector<am::DispId>{ombrel::kIsPlay, ombrel::kPtzStart, ombrel::kIsPlay,
                                       ombrel::kPtzStop, ombrel::kIsPlay, ombrel::kPtzStart}));
    EXPECT_EQ(strip_->cruise_toggle(), 0);

    fake_->clear();
    strip_->RunCommand(3026);
    // The release sends PtzStop with no IsPlay before it, hence three calls for the two commands.
    strip_->RunCommand(3029);
    settle();
    EXPECT_EQ(fake_->methods(),
              (std::vector<am::DispId>{ombrel::kIsPlay, ombrel::kPtzUp, ombrel::kPtzStop}));

    const struct {
        int command;
        am::DispId member;
    } zones[] = {{3024, ombrel::kPtzLeft}, {3025, ombrel::kPtzRight}, {3027, ombrel::kPtzDown}};
    // No release is sent here, so each zone must leave just the question and its own movement,
    // with no stop.
    for (const auto& z : zones) {
        fake_->clear();
        strip_->RunCommand(z.command);
        settle();
        EXPECT_EQ(fake_->methods(), (std::vector<am::DispId>{ombrel::kIsPlay, z.member}));
    }
}

TEST_F(Panel, LensButtonsAndMenuCommandsCallTheirMembers) {
    make();
    const struct {
        const char* button;
        am::DispId member;
    } lens[] = {{"zoomIn", ombrel::kPtzYuan},    {"zoomOut", ombrel::kPtzJin},
                {"focusNear", ombrel::kPtzShen}, {"focusFar", ombrel::kPtzSu},
                {"irisOpen", ombrel::kPtzBig},   {"irisClose", ombrel::kPtzSmall}};
    for (const auto& l : lens) {
        SCOPED_TRACE(l.button);
        fake_->clear();
        auto* button = strip_->findChild<QPushButton*>(l.button);
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->accessibleName().isEmpty());
        button->click();
        settle();
        // Comparing the whole list also catches an extra call, such as a stop sent after the
        // click.
        EXPECT_EQ(fake_->methods(), (std::vector<am::DispId>{ombrel::kIsPlay, l.member}));
    }
    const struct {
        int command;
        am::DispId member;
        int32_t value;
    } menu[] = {{32785, ombrel::kSetHZ, 0},   {32786, ombrel::kSetHZ, 1},
                {32788, ombrel::kSetTrun, 0}, {32789, ombrel::kSetTrun, 1},
                {32790, ombrel::kSetTrun, 2}, {32791, ombrel::kSetTrun, 3}};
    for (const auto& m : menu) {
        SCOPED_TRACE(m.command);
        fake_->clear();
        strip_->RunCommand(m.command);
        settle();
        const std::vector<Call> calls = fake_->calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].dispid, ombrel::kIsPlay);
        EXPECT_EQ(calls[1].dispid, m.member);
        EXPECT_EQ(calls[1].args, std::vector<am::Variant>{am::Variant(m.value)});
    }
    // Every menu item is there, each carrying its command.
    std::vector<int> commands;
    // The menu has two levels: each top entry must carry a submenu, and the commands sit on the
    // items inside. The comparison fixes their order as well as their presence.
    for (QAction* sub : strip_->settings_menu()->actions())
        for (QAction* item : sub->menu()->actions())
            commands.push_back(item->data().toInt());
    EXPECT_EQ(commands, (std::vector<int>{32781, 32782, 32783, 32785, 32786, 32788, 32789, 32790,
                                          32791, 32793, 32794, 32795, 32796}));
}

// The mains frequency and the picture's turn are settings the device keeps:
// the demonstration account is told so and nothing reaches the device,
// while the wall's own layout stays the person's.
TEST_F(Panel, TheDemoAccountChangesNoSettingOfTheDevice) {
    make();
    platform::ui::RecordingNotifier notices;
    platform::ui::ScopedNotifier scope(notices);
    // Put back by hand at the end of the test, since TearDown doesn't reset this flag.
    corvane::app::g_demoAccount = 1;
    for (const int command : {32785, 32786, 32788, 32789, 32790, 32791}) {
        SCOPED_TRACE(command);
        fake_->clear();
        // Notices pile up over the loop, so each command is measured against the count before it:
        // exactly one more, not merely some.
        const size_t before = notices.count();
        strip_->RunCommand(command);
        settle();
        // Not even IsPlay may be asked: the refusal comes before any facade call.
        EXPECT_TRUE(fake_->calls().empty());
        ASSERT_EQ(notices.count(), before + 1);
        EXPECT_EQ(notices.last().text, corvane::lang::GetLangTextUtf8("Down.Function"));
    }
    fake_->clear();
    strip_->RunCommand(32794);
    settle();
    EXPECT_FALSE(fake_->calls().empty()) << "the wall's layout is no device setting";
    corvane::app::g_demoAccount = 0;
}

TEST_F(Panel, ALayoutChoiceSetsItsFlagAloneAndSetsTheWall) {
    make();
    // Starts with the 36-pane flag set, so the first choice has to clear a flag that none of the
    // four commands sets.
    corvane::live::g_panes36 = 1;
    const struct {
        int command;
        int32_t panes;
    } rows[] = {{32795, 9}, {32793, 1}, {32796, 16}, {32794, 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.panes);
        fake_->clear();
        strip_->RunCommand(r.command);
        settle();
        EXPECT_EQ(corvane::live::PanesOfLayout(36), r.panes);
        EXPECT_EQ(corvane::live::g_panes36.load(), 0);
        // Each flag is 0 or 1, so a sum of 1 means a single layout is set; for 9 panes that is 0 +
        // 0 + 1 + 0. PanesOfLayout above tells which one.
        const int set = corvane::live::g_panes1 + corvane::live::g_panes4 +
                        corvane::live::g_panes9 + corvane::live::g_panes16;
        EXPECT_EQ(set, 1);
        const std::vector<Call> calls = fake_->calls();
        // A layout choice goes straight to ShowWindow, without the IsPlay question that comes
        // before the device commands.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].dispid, ombrel::kShowWindow);
        EXPECT_EQ(calls[0].args, std::vector<am::Variant>{am::Variant(r.panes)});
    }
}

TEST_F(Panel, AStreamChoiceWhileItsWorkerRunsIsIgnored) {
    make();
    fake_->clear();
    strip_->RunCommand(32782);
    // Makes sure the first worker is really inside SetFBL before the same item is chosen again;
    // otherwise the repeat might come too early or too late to be ignored.
    ASSERT_TRUE(QTest::qWaitFor([this] { return fake_->fbl_running() == 1; }, 5000));
    EXPECT_TRUE(panel_->streams()->Running(1));
    strip_->RunCommand(32782);  // the same item again: ignored
    strip_->RunCommand(32781);  // another item: a worker of its own, waiting its turn
    EXPECT_TRUE(panel_->streams()->Running(0));
    // The close waits for them without blocking the GUI thread.
    bool done = false;
    panel_->StopAllSessions([&] { done = true; });
    // The first worker is still held, so StopAllSessions must have returned without finishing. The
    // wait below then runs the event loop until the callback arrives.
    EXPECT_FALSE(done);
    fake_->open_fbl();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    std::vector<int32_t> streams;
    for (const Call& c : fake_->calls())
        if (c.dispid == ombrel::kSetFBL) streams.push_back(c.args[0].i4());
    // Sorted because only the set matters: 32782 sends stream 1 and 32781 sends stream 0. Had the
    // repeated choice got through, the list would be 0, 1, 1.
    std::sort(streams.begin(), streams.end());
    EXPECT_EQ(streams, (std::vector<int32_t>{0, 1}));
}

// The facade's host keeps itself at the size AboutBox last gave it, so the
// size goes first and the move after; in full screen as well, where the wall
// fills the screen.
TEST_F(Panel, ResizingTellsTheFacadeItsSizeBeforeMovingIt) {
    make();
    // Qt holds back the resize event of a hidden widget until it is shown, so the panel must be
    // visible for resize() to act at once.
    panel_->show();
    for (const bool full_screen : {false, true}) {
        SCOPED_TRACE(full_screen);
        panel_->set_full_screen(full_screen);
        // The sizes differ because resizing a widget to the size it already has sends no resize
        // event, and the second round would then record nothing.
        const QSize size = full_screen ? QSize(800, 500) : QSize(640, 400);
        // Cleared after the mode switch, so that only calls caused by the resize are counted.
        fake_->clear();
        const int before = fake_->wall()->about_boxes.load();
        panel_->resize(size);
        const std::vector<Call> calls = fake_->calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].dispid, ombrel::kScreenWidth);
        EXPECT_EQ(calls[0].args[0].i4(), size.width());
        EXPECT_EQ(calls[1].dispid, ombrel::kScreenHeight);
        EXPECT_EQ(calls[1].args[0].i4(), size.height());
        EXPECT_EQ(calls[2].dispid, ombrel::kAboutBox);
        EXPECT_EQ(fake_->wall()->geometry(), QRect(QPoint(0, 0), size));
        // The wall noted the AboutBox count when it was resized. Had it been moved first, it would
        // have noted `before`, not one more.
        EXPECT_EQ(fake_->wall()->about_boxes_at_resize, before + 1);
    }
}

TEST_F(Panel, TheWallSwallowsDoubleClicksInFullScreenAndReportsPresses) {
    make();
    panel_->resize(320, 240);
    panel_->show();
    QSignalSpy pressed(panel_.get(), &LivePanel::WallPressed);
    Wall* wall = fake_->wall();
    const QPointF at(10, 10);
    // sendEvent delivers at once and passes through the event filters on the wall, so the counts
    // can be read right after it.
    auto send = [&](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent e(type, at, wall->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(wall, &e);
    };
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(wall->double_clicks, 1);
    panel_->set_full_screen(true);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(wall->double_clicks, 1);
    // Turns the panel's own full screen off again, so that the strip's flag alone must stop the
    // next double click.
    panel_->set_full_screen(false);
    corvane::live::g_stripFullScreen = 1;
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(wall->double_clicks, 1);

    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonPress, Qt::RightButton);
    send(QEvent::MouseButtonPress, Qt::MiddleButton);
    // Three buttons are pressed but two signals are expected, so a press of one of them goes
    // unreported.
    EXPECT_EQ(pressed.count(), 2);
}

TEST_F(Panel, TheFullScreenButtonSetsTheStripFlagAndAsksTheMainWindow) {
    make();
    QSignalSpy asked(strip_.get(), &ToolStrip::FullScreenRequested);
    // The strip itself only raises the flag and emits the signal; the test has no main window to
    // act on it.
    strip_->findChild<QPushButton*>("fullScreen")->click();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(corvane::live::g_stripFullScreen.load(), 1);
}

// Two pages test two devices at once: each call must act on the device its
// own puts named, never on the other page's.
TEST(FacadeWrapper, EachSessionsPutsStayWithItsOwnCall) {
    auto fake = std::make_unique<FakeFacade>();
    FacadeControl facade(std::move(fake));
    constexpr int kRounds = 2000;
    // Both threads count mismatches here and the test checks once after the joins, instead of
    // reporting from inside the loops.
    std::atomic<int> wrong{0};
    auto page = [&](const std::string& device, const std::string& pwd) {
        for (int i = 0; i < kRounds; ++i) {
            // Holds the facade's lock until the end of this round. If it were let go before
            // TestPlay, the other thread could put its own device in between, and page A would get
            // "DEVICE_B|pb" for an answer.
            FacadeControl::Session s = facade.Lock();
            s.Target({device, 0, "admin", pwd});
            s.SetChannel(i % 4);
            const am::Variant answer = am::call<am::Variant>(facade.dispatch(), ombrel::kTestPlay);
            if (answer.str() != device + "|" + pwd) ++wrong;
        }
    };
    // The raw call above runs inside the session: the session's lock is the
    // facade's, so reaching the control this way is still covered.
    std::thread a(page, "DEVICE_A", "pa");
    std::thread b(page, "DEVICE_B", "pb");
    // Both threads use the facade and the counter by reference, so they must end before the result
    // is read and those locals go away.
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
