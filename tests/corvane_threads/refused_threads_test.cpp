// The client when the system refuses it a thread: every place that starts a
// worker learns of the refusal, says its failure or drops the work, and
// works again once threads are given. The test's own thread is refused new
// threads in a pids control group (tests/support/thread_refusal.h), as a
// machine at its limit of threads would refuse them; without the client's
// care std::thread's exception ends the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

#include "corvane/account/account_requests.h"
#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/app/thread_start.h"
#include "corvane/cloud/cloud_browser.h"
#include "corvane/cloud/cloud_page.h"
#include "corvane/cloud/cloud_paging.h"
#include "corvane/cloud/cloud_service.h"
#include "corvane/cloud/cloud_worker.h"
#include "corvane/config/client_settings.h"
#include "corvane/controls/png_button.h"
#include "corvane/devices/device_list_loader.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devices/local_list_worker.h"
#include "corvane/devices/probe_pool.h"
#include "corvane/devices/worker_set.h"
#include "corvane/devsettings/settings_context.h"
#include "corvane/devsettings/wireless_page.h"
#include "corvane/lan/to_local_dialog.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/facade_command_queue.h"
#include "corvane/live/live_panel.h"
#include "corvane/live/stream_workers.h"
#include "corvane/live/video_control.h"
#include "corvane/messages/push_download.h"
#include "corvane/recordings/media_listing_model.h"
#include "corvane/recordings/recordings_browser.h"
#include "corvane/recordings/serial_worker.h"
#include "corvane/recordings/snapshot_browser.h"
#include "corvane/recordings/thumbnail_loader.h"
#include "corvane/settings/system_settings_page.h"
#include "corvane/shell/login/login_store.h"
#include "corvane/shell/main/main_window.h"
#include "platform/automation/automation.h"
#include "platform/base/paths.h"
#include "platform/media/player/media_thread.h"
#include "platform/ui/notify.h"
#include "platform/ui/paint_pool.h"
#include "tests/corvane_cloud/cloud_fixture.h"
#include "tests/support/files.h"
#include "tests/support/thread_refusal.h"

namespace corvane {
namespace {

namespace am = platform::automation;
namespace fs = std::filesystem;
using test_support::ThreadRefusal;

// Spins the Qt event loop while it waits, so signals and callbacks that workers queue to the
// test's thread are delivered meanwhile; a plain sleep would hold them back. A condition that
// already holds returns at once, and one still false after timeout_ms (20 s by default) gives
// false, which the caller has to check.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 20000) {
    return QTest::qWaitFor(done, timeout_ms);
}

// A facade or video control that answers every method with 1 and keeps
// nothing.
class QuietControl : public am::Dispatch {
public:
    std::span<const am::Member> members() const override { return {}; }
    am::Result invoke(am::DispId, am::Kind kind, am::Args) override {
        // Counted before the kind is looked at, so a property put counts as a call too, although
        // it answers with an empty result instead of 1.
        ++calls_;
        if (kind == am::Kind::Put) return {};
        return am::Variant(int32_t{1});
    }
    int calls() const { return calls_; }

private:
    // Atomic because facade calls may come from a worker's thread while the test's thread reads
    // the count.
    std::atomic<int> calls_{0};
};

// Gives each test its own data and config folders, a logged-in account and a notifier that records
// message boxes instead of showing them. The tests then open a ThreadRefusal in a block: inside it
// the work must fail without a crash, and after the block the same object is asked again and must
// work.
class RefusedThreads : public ::testing::Test {
protected:
    // The order matters: the environment comes first, then the paint pool's threads, then what
    // reads folders, language and settings. The program state is global, so each value a test
    // depends on is set here afresh instead of being taken over from the test before.
    void SetUp() override {
        REQUIRE_THREAD_REFUSAL();
        // Before the pool's threads: a thread that starts reads the
        // environment, which setenv may move under it.
        ::setenv("CORVANE_DATA_DIR", (dir_.path() / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_.path() / "config").c_str(), 1);
        // As the client starts: windows paint while threads are refused.
        ASSERT_TRUE(platform::ui::KeepPaintPoolThreads());
        fs::create_directories(dir_.path() / "data");
        fs::create_directories(dir_.path() / "config");
        lang::SetLanguageFile(platform::paths::resource("Language\\SimpEnglish.lang"));
        app::g_cloudLogin = 1;
        app::g_cloudOnline = 1;
        app::g_demoAccount = 0;
        app::g_accountUser = "u";
        // A LAN search asked for again stays on loopback.
        config::ClientSettings settings = config::ClientSettings::defaults();
        settings.lan_broadcast = "127.0.0.1";
        config::set_settings(settings);
        // A count of -1 differs from 0: the browsers' test sets 0 to stand for lists that came and
        // hold no device. Resetting to -1 keeps entries of an earlier test from being taken for
        // this one's.
        account::g_remoteInfos.set_count(-1);
        account::g_lanRemoteInfos.set_count(-1);
        account::g_storageStates.set_count(-1);
        // From here on a message box ends in notices_, where LastNotice() reads it. The notifier
        // in place before is kept so that TearDown can put it back.
        previous_ = platform::ui::set_notifier(&notices_);
    }
    // GoogleTest runs this after a failed or skipped SetUp as well. The local list worker is
    // joined first, so it no longer runs while the settings, the notifier and the language are
    // changed under it. The recording notifier is a member and dies after this, so it has to be
    // unhooked here.
    void TearDown() override {
        devices::JoinLocalListWorker();
        config::set_settings(config::ClientSettings::defaults());
        platform::ui::set_notifier(previous_);
        lang::SetLanguageFile({});
    }

    // The name may hold folders, as in "Record/SN1/a.mp4". The path is only put together: the file
    // and the folders above it are for the caller to make.
    fs::path Data(const std::string& name) const { return dir_.path() / "data" / name; }
    // The text of the last message box, "" when none was shown.
    std::string LastNotice() const { return notices_.count() ? notices_.last().text : ""; }
    // Expected notices are looked up by key in the language file in use, so a test checks which
    // message was shown and not its wording.
    static std::string Text(const char* key) { return lang::GetLangTextUtf8(key); }

    platform::ui::RecordingNotifier notices_;

private:
    test_support::TempDir dir_;
    platform::ui::Notifier* previous_ = nullptr;
};

TEST_F(RefusedThreads, TheHelperSaysSoAndRunsNothing) {
    // The shared pointer's count shows whether a copy of the work is still held somewhere: 1 here,
    // 2 while a lambda that captured it lives, and 1 again once that lambda is gone.
    auto captured = std::make_shared<int>(1);
    std::atomic<bool> ran{false};
    std::thread thread;
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // The work captures ran by reference and the pointer by value. The lambda is a temporary
        // that ends with this statement, so a copy left behind by the refused start would show as
        // a count above 1 below.
        EXPECT_FALSE(app::StartThread(thread, [&ran, captured] { ran = true; }));
    }
    // A std::thread still joinable when it is assigned to or destroyed ends the program, so a
    // refused start has to leave the object empty. That is also what lets the same object be used
    // again for the second start.
    EXPECT_FALSE(thread.joinable());
    EXPECT_EQ(captured.use_count(), 1) << "what the work held is let go";
    ASSERT_TRUE(app::StartThread(thread, [&ran] { ran = true; }));
    // The join comes before the flag is read; without it the check could run before the thread has
    // set it.
    thread.join();
    EXPECT_TRUE(ran);
}

// Puts the same five kinds of worker through a refusal and then through a normal start. The
// refused jobs are empty or a plain query, so the later count of 4 can come only from the jobs
// posted after the refusal.
TEST_F(RefusedThreads, WorkerQueuesDropTheJobAndTakeTheNextOnceAThreadIsGiven) {
    // Points into the control made last: each call of facade_control hands the control's ownership
    // to a FacadeControl and moves this pointer on. The call count is therefore read before the
    // live panel below asks for a control of its own.
    QuietControl* quiet = nullptr;
    auto facade_control = [&] {
        auto control = std::make_unique<QuietControl>();
        quiet = control.get();
        return std::make_unique<live::FacadeControl>(std::move(control));
    };
    std::unique_ptr<live::FacadeControl> facade = facade_control();
    devices::WorkerSet workers;
    recordings::SerialWorker serial;
    std::unique_ptr<cloud::CloudWorker> cloud_worker;
    std::unique_ptr<live::FacadeCommandQueue> commands;
    // Made before the refusal, like the worker set and the serial worker, while the cloud worker
    // and the command queue are made during it. Both orders are covered: an object there before
    // threads run out, and one born without them.
    live::StreamWorkers streams(*facade);
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // Made while refused: each asks again with its first job.
        cloud_worker = std::make_unique<cloud::CloudWorker>();
        commands = std::make_unique<live::FacadeCommandQueue>(*facade);
        EXPECT_FALSE(workers.Start([] {}));
        // A refused job must leave no trace in the bookkeeping. A count or a busy flag left up
        // would make later waits, such as JoinAll or AllDone, wait for work that will never end.
        EXPECT_EQ(workers.running(), 0);
        EXPECT_FALSE(serial.Post([] {}));
        EXPECT_FALSE(serial.Busy());
        EXPECT_FALSE(cloud_worker->Post([] {}));
        EXPECT_EQ(cloud_worker->pending(), 0);
        EXPECT_FALSE(commands->Post([](live::FacadeControl::Session& s) { s.IsPlay(); }));
        EXPECT_FALSE(streams.Start(1));
        EXPECT_FALSE(streams.Running(1));
        EXPECT_TRUE(streams.AllDone());
    }
    // Atomic, since the jobs raise it from their own threads. It reaches 4 with one job each from
    // the worker set, the serial worker, the cloud worker and the command queue; the stream does
    // not raise it and is watched through AllDone().
    std::atomic<int> ran{0};
    EXPECT_TRUE(workers.Start([&] { ++ran; }));
    EXPECT_TRUE(serial.Post([&] { ++ran; }));
    EXPECT_TRUE(cloud_worker->Post([&] { ++ran; }));
    EXPECT_TRUE(commands->Post([&](live::FacadeControl::Session&) { ++ran; }));
    EXPECT_TRUE(streams.Start(1));
    // The count alone would not do: a job raises it before its queue is idle again, and the
    // stream's end is separate from it.
    EXPECT_TRUE(WaitFor([&] { return ran == 4 && streams.AllDone() && commands->Idle(); }));
    workers.JoinAll();
    serial.Stop();
    cloud_worker->Stop();
    commands->Stop();
    // Stop() on the command queue is followed by a wait for Finished(), because the end of its
    // thread is told apart from the request to stop.
    EXPECT_TRUE(WaitFor([&] { return commands->Finished(); }));
    EXPECT_GT(quiet->calls(), 0) << "the stream's call reached the facade";

    // A queue made and stopped while refused ends at once, and so does the
    // live panel's stop of every session.
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // No job was ever posted here, so Finished() has to be true right after Stop(), with no
        // event loop run in between.
        live::FacadeCommandQueue never(*facade);
        never.Stop();
        EXPECT_TRUE(never.Finished());
        live::LivePanel panel(nullptr, facade_control());
        bool stopped = false;
        panel.StopAllSessions([&] { stopped = true; });
        // The wait runs inside the refusal on purpose: the panel has to report its stop without
        // getting a thread at any point.
        EXPECT_TRUE(WaitFor([&] { return stopped; }));
    }
}

TEST_F(RefusedThreads, TheDeviceListAnswersAtOnceAndOpensAgainLater) {
    // Tests answer a device unreached; the list fails to load.
    {
        // This tester answers 1 for whatever it is given. A result of 0 can therefore come only
        // from a test that never ran, which tells the refused submission (7) from the later one
        // (8).
        devices::ProbePool pool([](const devices::ProbeTarget&) { return 1; }, 2);
        QSignalSpy tested(&pool, &devices::ProbePool::Tested);
        QSignalSpy idle(&pool, &devices::ProbePool::Idle);
        {
            ThreadRefusal refusal;
            ASSERT_TRUE(refusal.active()) << refusal.error();
            pool.Submit(7, {});
        }
        ASSERT_TRUE(WaitFor([&] { return idle.count() == 1; }));
        ASSERT_EQ(tested.count(), 1);
        EXPECT_EQ(tested.at(0).at(0).toInt(), 7);
        EXPECT_EQ(tested.at(0).at(1).toInt(), 0) << "not reached";
        // The same pool is used again, so the refusal must not have left it believing that a
        // worker is still at work. The spies keep counting: the second result is at index 1 and
        // the second Idle makes the count 2.
        pool.Submit(8, {});
        ASSERT_TRUE(WaitFor([&] { return idle.count() == 2; }));
        EXPECT_EQ(tested.at(1).at(1).toInt(), 1) << "tested once a thread was given";
    }
    {
        devices::DeviceListLoader loader;
        loader.set_retry(0, 1);
        QSignalSpy failed(&loader, &devices::DeviceListLoader::Failed);
        devices::DeviceListSources sources;
        sources.files = devices::DefaultDeviceListFiles();
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // The failure is told before Start() returns: the count is read right after it, with no
        // event loop run between.
        loader.Start(sources);
        EXPECT_FALSE(loader.running());
        EXPECT_EQ(failed.count(), 1);
        EXPECT_FALSE(devices::StartLocalListWorker("u"));
        EXPECT_FALSE(devices::LocalListWorkerRunning());
    }

    // The panel: opening, snapshots, recordings and the factory password.
    test_support::write_text(
        Data("rduan.xsf"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket>"
        "<Remote RemoteID=\"11\" RemoteName=\"one\" SN=\"SN1\" ViewUser=\"admin\" "
        "ViewUserPwd=\"p1\" DevNum=\"1\"/>"
        "<Remote RemoteID=\"12\" RemoteName=\"two\" SN=\"SN2\" ViewUser=\"admin\" "
        "ViewUserPwd=\"p2\" DevNum=\"1\"/></SPPacket>");
    // Declared before the panel, which reaches it by reference through options.facade; locals are
    // destroyed in reverse order, so the facade outlives the panel.
    live::FacadeControl facade(std::make_unique<QuietControl>());
    devices::DeviceListPanelOptions options;
    options.facade = [&] { return &facade; };
    // SN1 is reached; SN2 still has its factory password.
    options.tester = [](const devices::ProbeTarget& t) {
        return t.target.url == "SN1" ? 1 : account::kStateFactoryPassword;
    };
    // The load is started by hand below, once the spy is connected, so that its ListLoaded is the
    // one counted.
    options.load_at_start = false;
    devices::DeviceListPanel panel(nullptr, std::move(options));
    QSignalSpy loaded(&panel, &devices::DeviceListPanel::ListLoaded);
    panel.LoadDeviceList();
    // Waits for the tests as well as the list: opening SN1 and changing SN2's password rely on the
    // states the tester gives them, 1 and the factory password state.
    ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1 && panel.tests_idle(); }));
    // Finds the row by serial number, so the test does not depend on how the panel sorts its
    // devices. A device that is not listed gives -1.
    auto row_of = [&](const char* sn) {
        const auto listed = panel.ListedDevices();
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i].sn == sn) return static_cast<int>(i);
        return -1;
    };
    QSignalSpy opened(&panel, &devices::DeviceListPanel::DeviceOpened);
    QSignalSpy password(&panel, &devices::DeviceListPanel::FactoryPasswordDone);
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        panel.SelectRow(row_of("SN1"));
        panel.OpenSelectedDevice();
        // Checked with no wait: the refused open must be finished, with its notice shown, before
        // the call returns. An open left pending would stand in the way of the one tried at the
        // end.
        EXPECT_TRUE(panel.open_idle()) << "nothing is left opening";
        EXPECT_EQ(LastNotice(), Text("Down.CannotOpen")) << "as any failed open";
        panel.SnapshotAllPanes();
        EXPECT_TRUE(panel.snapshot_button()->isEnabled());
        // The recording state is compared with what it was before, since a refused start must not
        // leave the button showing a recording that never began.
        const bool record_on = panel.record_on();
        panel.ToggleRecordAllPanes();
        EXPECT_EQ(panel.record_on(), record_on);
        EXPECT_TRUE(panel.record_button()->isEnabled());
        // Nothing is expected of this call and the next beyond their return: an exception from a
        // refused thread let through here would end the test program.
        panel.StartPlayStateProbe();
        panel.SetFourPanes(true);
        panel.SelectRow(row_of("SN2"));
        panel.ChangeFactoryPassword("Fresh9pw");
        EXPECT_TRUE(panel.isEnabled());
    }
    // The answer is awaited outside the refusal but belongs to the request made inside it, so it
    // has to be a failure (false) although threads can be had again by now.
    ASSERT_TRUE(WaitFor([&] { return password.count() == 1; }));
    EXPECT_FALSE(password.at(0).at(0).toBool());
    EXPECT_EQ(LastNotice(), Text("LeftDlg.TOEPwdFail"));
    EXPECT_EQ(opened.count(), 0);
    panel.SelectRow(row_of("SN1"));
    panel.OpenSelectedDevice();
    // The spy still stood at 0 after the refused attempt, so this single signal comes from the
    // second try.
    ASSERT_TRUE(WaitFor([&] { return opened.count() == 1; })) << "opened once threads are given";
}

TEST_F(RefusedThreads, RequestsFailAsWhenNoServerAnswers) {
    std::unique_ptr<account::AccountExchange> exchange;
    messages::PushDownload download;
    // Handed over with each save as the object its callback belongs to. Declared before the saves
    // and alive until the test ends, as is the list the callbacks write to.
    QObject context;
    std::vector<bool> saved;
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // The exchange is returned even when its thread is refused, already finished and failed,
        // so a caller that polls finished() sees an end like that of any other failed request
        // instead of waiting on.
        exchange = account::StartAccountRequest(account::AccountRequest::kUserLoginReq,
                                                {"u", "p", "11111", "00-00-00-00-00-00"},
                                                "http://127.0.0.1:9/");
        EXPECT_FALSE(download.Start("http://127.0.0.1:9/", "u"));
        EXPECT_FALSE(shell::SaveLoginInBackground(&context, true, "u", "p",
                                                  [&](bool ok) { saved.push_back(ok); }));
    }
    ASSERT_TRUE(exchange->finished());
    EXPECT_EQ(exchange->result().status, account::ExchangeStatus::kFailed);
    // Pending but not running: the refused download is still to be done, so a later start can take
    // it up, and nothing claims to be working on it.
    EXPECT_TRUE(download.pending());
    EXPECT_FALSE(download.running());
    // The refusal is told twice, by the false returned above and by a callback with false. The
    // callback may come through the event loop, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return saved.size() == 1; }));
    EXPECT_FALSE(saved[0]);
    EXPECT_TRUE(shell::SaveLoginInBackground(&context, true, "u", "p",
                                             [&](bool ok) { saved.push_back(ok); }));
    ASSERT_TRUE(WaitFor([&] { return saved.size() == 2; }));
    EXPECT_TRUE(saved[1]) << "saved once a thread is given";
}

TEST_F(RefusedThreads, DialogsAndPagesSayTheirFailure) {
    // The LAN address dialog.
    lan::ToLocalDialog dialog(nullptr, [] {
        return std::optional<lan::LanTarget>({"SN1", "10.0.0.5"});
    });
    dialog.show();
    for (int i = 0; i < 5; ++i)
        dialog.field(i)->setText(QStringLiteral("10.0.0.9"));
    QSignalSpy applied(&dialog, &lan::ToLocalDialog::Applied);
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // The five fields were filled with a well-formed address before the click, so the failure
        // told is the refused thread's and not one about the input.
        dialog.apply_button()->click();
    }
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied.at(0).at(0).toInt(), 0);
    EXPECT_EQ(LastNotice(), Text("Local.SetFaily"));
    EXPECT_TRUE(dialog.apply_button()->isEnabled());

    // The settings context: a refused thread is as no facade.
    QObject receiver;
    // The facade source gives null here, so the call has no facade whichever way it goes; what is
    // tested is that its answer still comes when the thread is refused.
    devsettings::SettingsContext context(&receiver, devsettings::SettingsDevice{},
                                         [] { return nullptr; });
    std::vector<std::string> answers;
    devsettings::WirelessPage wireless;
    devsettings::WirelessDevice device;
    device.host = "127.0.0.1";
    device.ctp_port = 9;
    // The device would answer 0 to the settings sent. The non-zero result expected at the end can
    // thus come only from a send that never took place.
    device.send = [](const devsettings::WirelessNicSettings&) { return int32_t{0}; };
    wireless.SetDevice(device);
    QSignalSpy scanned(&wireless, &devsettings::WirelessPage::ScanDone);
    QSignalSpy sent(&wireless, &devsettings::WirelessPage::ApplyDone);
    // The settings page's LAN search.
    settings::SystemSettingsPage page(nullptr);
    int searches = 0;
    page.lan_search = [&](std::vector<CtpSearchRecord>*) {
        ++searches;
        return true;
    };
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        context.Call<std::string>(
            [](live::FacadeControl* facade, const devsettings::CancelToken&) {
                return std::string(facade ? "facade" : "no facade");
            },
            [&](std::string r) { answers.push_back(r); });
        // The fetch is accepted although its thread is refused: true means that an answer will
        // come, and it comes as "unanswered". The write below keeps to the same rule with
        // kWriteNoConnection.
        EXPECT_TRUE(context.Fetch(devsettings::ExchangeFile::kNetInfo, 2,
                                  [&](const devsettings::ReadOutcome& o) {
                                      answers.push_back(o.answered ? "answered" : "unanswered");
                                  }));
        EXPECT_TRUE(context.Write(devsettings::RecordSetter::kNetInfo, {}, [&](int32_t r) {
            answers.push_back("write " + std::to_string(r));
        }));
        wireless.Refresh();
        wireless.Apply();
        page.RefreshLanList();
    }
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 3; }));
    // The answers have to come in the order of the requests (call, fetch, write), since the
    // vectors are compared element by element.
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "no facade", "unanswered",
                           "write " + std::to_string(devsettings::kWriteNoConnection)}));
    // The fetch must not stay marked as running after its failure was told, or the page would take
    // the file for one still being read.
    EXPECT_FALSE(context.FetchRunning(devsettings::ExchangeFile::kNetInfo));
    ASSERT_EQ(scanned.count(), 1);
    EXPECT_EQ(scanned.at(0).at(0).toInt(), 0);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_NE(sent.at(0).at(0).toInt(), 0);
    EXPECT_EQ(LastNotice(), Text("SetWNIC.SetFail"));
    // The refused refresh must not fall back to searching on the window's own thread, which would
    // hold the window; the count stays 0 until the refresh below gets its thread.
    EXPECT_EQ(searches, 0);
    page.RefreshLanList();
    EXPECT_TRUE(WaitFor([&] { return searches == 1; })) << "searched once a thread is given";
}

TEST_F(RefusedThreads, BrowsersListNothingAndSaySo) {
    // The local browsers' listing and thumbnails.
    const fs::path folder = Data("Record");
    fs::create_directories(folder / "SN1");
    // The content is no video. The listing goes by the file and still counts it as 1 below, and
    // the thumbnail loader still sends its Ready signal for it.
    test_support::write_text(folder / "SN1" / "a.mp4", "not really");
    recordings::MediaListing listing(recordings::MediaKind::kRecordings, [&] { return folder; });
    recordings::DeviceFilter filter;
    filter.devices = {"SN1"};
    listing.SetFilter(filter);
    QSignalSpy listed(&listing, &recordings::MediaListing::Listed);
    recordings::ThumbnailLoader loader(QSize(10, 10));
    QSignalSpy thumbnails(&loader, &recordings::ThumbnailLoader::Ready);
    // The cloud page and browser, made while refused, for an account whose
    // list and storage states came and hold no device.
    account::g_remoteInfos.set_count(0);
    account::g_storageStates.set_count(0);
    std::unique_ptr<cloud::CloudPage> cloud_page;
    std::unique_ptr<cloud::CloudBrowser> browser;
    // Plain counters are enough: they are read right after the refusal ends, with no wait, so
    // these signals have to be sent on the test's thread while the calls run.
    int cloud_listed = 0;
    int cloud_refreshed = 0;
    int browsed = 0;
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // Even refused, the listing sends Listed before it returns, so a page waiting for it does
        // not stay in its loading state.
        listing.Load();
        EXPECT_EQ(listed.count(), 1);
        loader.Start({folder / "SN1" / "a.mp4"});
        cloud_page = std::make_unique<cloud::CloudPage>(nullptr);
        QObject::connect(cloud_page.get(), &cloud::CloudPage::DeviceListFilled,
                         [&] { ++cloud_listed; });
        QObject::connect(cloud_page.get(), &cloud::CloudPage::RefreshFinished,
                         [&] { ++cloud_refreshed; });
        cloud_page->LoadDeviceList();
        browser = std::make_unique<cloud::CloudBrowser>(nullptr);
        QObject::connect(browser.get(), &cloud::CloudBrowser::ListingFinished, [&] { ++browsed; });
        browser->ShowDevice("token");
    }
    // The players' thread, refused with the first player, starts with the
    // next one; what the first posted to it (its end) then runs.
    EXPECT_TRUE(platform::media::MediaThread()->isRunning());
    EXPECT_EQ(cloud_listed, 1);
    EXPECT_EQ(cloud_refreshed, 1);
    EXPECT_EQ(browsed, 1);
    EXPECT_FALSE(browser->busy());
    listing.Load();
    // Both conditions are needed: the second Listed tells that an answer came, and Pending() that
    // no further listing is under way when the count is read.
    EXPECT_TRUE(WaitFor([&] { return listed.count() == 2 && !listing.Pending(); }));
    EXPECT_EQ(listing.Count(), 1) << "listed once a thread is given";
    loader.Start({folder / "SN1" / "a.mp4"});
    EXPECT_TRUE(WaitFor([&] { return thumbnails.count() == 1; }));

    // A page's pictures: helpers refused, the asking thread fetches them all.
    test_support::CloudsimOptions sim_options;
    sim_options.model_json = cloud_test::Model();
    test_support::Cloudsim sim(sim_options);
    ASSERT_TRUE(sim.ok()) << sim.error();
    net::HttpOptions http;
    http.ca_file = sim.ca_file();
    const cloud::CloudService service(sim.cloud_url(), http);
    const cloud::ListingOutcome listing_outcome =
        service.ListCloudFiles(cloud_test::kToken, "/ch_0/alarm/");
    // The listing is fetched with threads given, so only the fetching of the pictures meets the
    // refusal.
    ASSERT_TRUE(listing_outcome.listing);
    cloud::CloudFileTable table = listing_outcome.listing->entries;
    const cloud::PagePlan plan = cloud::PlanPage(
        table, cloud::FirstPage(table, listing_outcome.listing->videos), Data("download"));
    // With a single picture there would be nothing to share among helpers, and the refusal below
    // would not be put to the test.
    ASSERT_GT(plan.fetches.size(), 1u);
    fs::create_directories(Data("download"));
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // Returns once the pictures are fetched: the files are looked for right after it without a
        // wait. Refused helpers make the page slower, not incomplete.
        cloud::FetchAndLoadPage(table, plan, service);
    }
    for (const cloud::ThumbnailFetch& fetch : plan.fetches)
        EXPECT_TRUE(fs::exists(fetch.path)) << fetch.path;
}

TEST_F(RefusedThreads, BrowsersMadeWhileRefusedAskForTheirDevicesAgainAtTheNextListing) {
    for (const char* file : {"Record/SN1/a.mp4", "Snapshot/SN1/a.jpg"}) {
        fs::create_directories(Data(file).parent_path());
        test_support::write_text(Data(file), "not really");
    }
    const auto devices = [] { return std::vector<std::string>{"SN1"}; };
    recordings::RecordingsBrowserOptions recording_options;
    recording_options.devices = devices;
    recording_options.folder = [this] { return Data("Record"); };
    // Gives no control and says why. The page has to be made without one, which keeps playback out
    // of a test about listing.
    recording_options.make_video_control =
        [](std::string* error) -> std::unique_ptr<live::VideoControl> {
        *error = "no video control in this test";
        return nullptr;
    };
    recordings::SnapshotBrowserOptions snapshot_options;
    snapshot_options.devices = devices;
    snapshot_options.folder = [this] { return Data("Snapshot"); };
    std::unique_ptr<recordings::RecordingsBrowser> recordings_page;
    std::unique_ptr<recordings::SnapshotBrowser> snapshots_page;
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // Both pages are constructed inside the refusal, so what they ask for at their making
        // fails. They have to remember that and ask again later, instead of taking the failure for
        // an account without devices.
        recordings_page =
            std::make_unique<recordings::RecordingsBrowser>(nullptr, recording_options);
        snapshots_page = std::make_unique<recordings::SnapshotBrowser>(nullptr, snapshot_options);
    }
    for (shell::MediaBrowserPage* page :
         {static_cast<shell::MediaBrowserPage*>(recordings_page.get()),
          static_cast<shell::MediaBrowserPage*>(snapshots_page.get())}) {
        SCOPED_TRACE(page->objectName().toStdString());
        // As the main window shows a page again and lists it.
        page->show();
        // Cleared first, so that the one file counted below comes from this listing.
        page->ClearFiles();
        page->LoadFolder();
        EXPECT_TRUE(WaitFor([&] { return page->FileCount() == 1; }))
            << "the device's file is listed once a thread is given";
    }
}

// The whole window at once: whatever its parts start while it is made and shown is refused
// together, and the window has to come up all the same.
TEST_F(RefusedThreads, TheMainWindowOpensAndGoesOn) {
    // The settings page searches the LAN when it opens: only on loopback.
    config::ClientSettings settings = config::ClientSettings::defaults();
    settings.lan_broadcast = "127.0.0.1";
    config::set_settings(settings);
    std::unique_ptr<shell::MainWindow> window;
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // Its camera network library is refused its threads among the rest.
        window = std::make_unique<shell::MainWindow>(nullptr, QSize(1920, 1080));
        window->show();
        // Runs the event loop for 50 ms inside the refusal, so that work the window put off while
        // opening, such as queued calls and short timers, meets the refusal too.
        QTest::qWait(50);
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->grab().isNull()) << "painted once threads are given";
    // The window goes while the settings still name loopback; the defaults come back after it, so
    // none of its searches can leave the machine.
    window.reset();
    config::set_settings(config::ClientSettings::defaults());
}

}  // namespace
}  // namespace corvane
