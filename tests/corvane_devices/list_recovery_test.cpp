// A device list that did not come, against the simulated account server: the
// rounds that ask for it again come after their pauses, none is lost while
// the panel cannot start one, a round that gets no list changes nothing a
// person sees, and replies that come after their asker went on (the
// sign-in's list and storage states) are read when they come.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "corvane/account/account_requests.h"
#include "corvane/account/storage_replies.h"
#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/devices/added_devices.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devices/list_recovery.h"
#include "corvane/lang/lang_table.h"
#include "devices_fixture.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"

namespace devices_test {
namespace {

namespace dev = corvane::devices;
using corvane::account::g_remoteInfos;

// Answers every test at once as reachable over UDP, but holds the answer
// for `held` until it is let go.
class GatedTester {
public:
    dev::ProbeTester Fn() {
        return [this](const dev::ProbeTarget& t) {
            std::unique_lock lock(mutex_);
            opened_.wait(lock, [&] { return t.target.url != held_; });
            return t.target.url == answer_sn_ ? answer_state_ : 2;
        };
    }
    void Hold(const std::string& sn) {
        std::lock_guard lock(mutex_);
        held_ = sn;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            held_.clear();
        }
        opened_.notify_all();
    }
    // `sn` answers `state` when it is tested.
    void Answer(const std::string& sn, int32_t state) {
        std::lock_guard lock(mutex_);
        answer_sn_ = sn;
        answer_state_ = state;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::string held_;
    std::string answer_sn_;
    int32_t answer_state_ = 2;
};

class ListRecoveryTest : public DevicesTest {
protected:
    void SetUp() override {
        DevicesTest::SetUp();
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        corvane::app::g_accountUser = "user1";
        corvane::app::g_accountPwd = "Pass1234";
        corvane::app::g_accountUrl = sim_.account_url();
        corvane::app::g_requestUser = "user1";
        corvane::app::g_requestPwd = "Pass1234";
        corvane::app::g_requestUrl = sim_.account_url();
    }
    void TearDown() override {
        tester_.Release();
        panel_.reset();  // joins its workers
        dev::g_activatedDevices.TakeAll();
        DevicesTest::TearDown();
    }

    // A panel whose first load finds no list; the rounds come after
    // `first_ms`, doubling up to `max_ms`.
    void MakePanel(int first_ms, int max_ms) {
        dev::DeviceListPanelOptions options;
        options.tester = tester_.Fn();
        options.probe_threads = 2;
        options.list_retries = 1;
        options.list_retry_ms = 20;
        options.ask_again_first_ms = first_ms;
        options.ask_again_max_ms = max_ms;
        options.load_at_start = false;
        panel_ = std::make_unique<dev::DeviceListPanel>(nullptr, std::move(options));
        panel_->resize(900, 200);
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> out;
        for (const auto& d : panel_->ListedDevices())
            out.push_back(d.sn.toStdString());
        return out;
    }
    int RowOf(const std::string& sn) const {
        const auto listed = Listed();
        const auto it = std::find(listed.begin(), listed.end(), sn);
        return it == listed.end() ? -1 : static_cast<int>(it - listed.begin());
    }
    size_t ListRequests() const { return sim_.requests_of("PostRemoteInfoReq").size(); }
    // The panel's own wait box is shown.
    bool WaitBoxShown() const {
        auto* box = panel_->findChild<QWidget*>(QStringLiteral("deviceListWaitBox"));
        return box && box->isVisible();
    }

    test_support::Cloudsim sim_;
    GatedTester tester_;
    std::unique_ptr<dev::DeviceListPanel> panel_;
};

// The pauses a round waits, as the schedule arms them, and as the server
// sees them between the list's requests: never shorter than the pause, and
// doubling up to the ceiling.
TEST_F(ListRecoveryTest, RoundsComeAfterPausesThatDoubleUpToTheCeiling) {
    ASSERT_TRUE(sim_.set_fault("PostRemoteInfoReq", "http500", 0, 4));
    MakePanel(300, 1200);
    std::vector<int> armed;
    QObject::connect(panel_->recovery()->schedule(), &dev::AskAgainSchedule::Armed,
                     [&](int pause) { armed.push_back(pause); });
    QSignalSpy loaded(panel_.get(), &dev::DeviceListPanel::ListLoaded);
    panel_->LoadDeviceList();
    ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }, 60000));
    // The first load (no request), four rounds answered with an error page,
    // the fifth answered well.
    EXPECT_EQ(armed, (std::vector<int>{300, 600, 1200, 1200, 1200}));
    const auto requests = sim_.requests_of("PostRemoteInfoReq");
    ASSERT_EQ(requests.size(), 5u);
    for (size_t i = 0; i + 1 < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(requests[i + 1].at_ms - requests[i].at_ms, static_cast<uint64_t>(armed[i + 1]));
    }
    EXPECT_GE(RowOf("SN0001"), 0);
}

// A round whose pause ends while the panel is held by a change (a new
// device password disables it) is not dropped: it is put off to the next
// pause, asks nothing meanwhile, and the list comes once the panel is free.
TEST_F(ListRecoveryTest, ARoundThatCannotStartIsTriedAtTheNextPause) {
    ASSERT_TRUE(sim_.set_fault("PostRemoteInfoReq", "http500", 0, 1));
    MakePanel(200, 400);
    QSignalSpy loaded(panel_.get(), &dev::DeviceListPanel::ListLoaded);
    QSignalSpy put_off(panel_->recovery(), &dev::ListRecovery::RoundPutOff);
    // Held as soon as the first round has failed (the schedule's second
    // pause): the next round's pause ends while the panel is held.
    int armed = 0;
    QObject::connect(panel_->recovery()->schedule(), &dev::AskAgainSchedule::Armed, [&](int) {
        if (++armed == 2) panel_->setEnabled(false);
    });
    panel_->LoadDeviceList();
    ASSERT_TRUE(WaitFor([&] { return put_off.count() >= 2; }));
    EXPECT_EQ(ListRequests(), 1u) << "nothing is asked while the panel is held";
    EXPECT_EQ(loaded.count(), 0);
    panel_->setEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }));
    EXPECT_EQ(ListRequests(), 2u);
    EXPECT_GE(RowOf("SN0001"), 0);
}

// While the list fails, a device the settings page added is listed and the
// wait box of another action shows: a round that gets no list leaves both
// as they were; the list that comes then replaces the tiles.
TEST_F(ListRecoveryTest, AFailingRoundChangesNothingAPersonSees) {
    ASSERT_TRUE(sim_.set_fault("PostRemoteInfoReq", "http500", 0, 2));
    MakePanel(300, 300);
    panel_->show();
    QSignalSpy loaded(panel_.get(), &dev::DeviceListPanel::ListLoaded);
    QSignalSpy failed(panel_.get(), &dev::DeviceListPanel::ListLoadFailed);
    panel_->LoadDeviceList();
    ASSERT_TRUE(WaitFor([&] { return failed.count() == 1; }));

    // Added while the list fails; its test finds it unreachable.
    tester_.Answer("NEW1", 7);
    dev::g_activatedDevices.Append({"new", "NEW1", "admin", "pw", "127.0.0.9"});
    panel_->StartMergeLanDevices();
    ASSERT_EQ(Listed(), std::vector<std::string>{"NEW1"});
    ASSERT_TRUE(WaitFor([&] { return panel_->tests_idle(); }));
    // Its status icon asks for a new test, which the tester holds: the
    // panel's wait box shows until it ends.
    tester_.Hold("NEW1");
    panel_->SelectRow(0);
    const QRect tile = panel_->list()->visualRect(panel_->model()->index(0));
    panel_->OpenSelectedDevice(tile.topLeft() + QPoint(260, 15));
    ASSERT_TRUE(WaitFor([&] { return WaitBoxShown(); }));

    // Two rounds answered with an error page.
    ASSERT_TRUE(WaitFor([&] { return ListRequests() == 2 && !panel_->recovery()->round_running(); },
                        20000));
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(Listed(), std::vector<std::string>{"NEW1"}) << "a failing round emptied the list";
    EXPECT_TRUE(WaitBoxShown()) << "a failing round hid another action's wait box";

    tester_.Release();
    ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }, 20000));
    EXPECT_GE(RowOf("SN0001"), 0);
}

// A device the settings page added while the list failed, which the list
// that came since holds: it is listed once.
TEST_F(ListRecoveryTest, AnAddedDeviceTheListAlreadyHoldsIsListedOnce) {
    ASSERT_TRUE(sim_.set_fault("PostRemoteInfoReq", "http500", 0, 1));
    MakePanel(100, 100);
    QSignalSpy loaded(panel_.get(), &dev::DeviceListPanel::ListLoaded);
    panel_->LoadDeviceList();
    dev::g_activatedDevices.Append({"客厅摄像机", "SN0001", "admin", "pw", "127.0.0.9"});
    ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }));
    const size_t listed = Listed().size();
    panel_->StartMergeLanDevices();
    const auto serials = Listed();
    EXPECT_EQ(std::count(serials.begin(), serials.end(), "SN0001"), 1);
    EXPECT_EQ(serials.size(), listed);
    EXPECT_TRUE(dev::g_activatedDevices.empty());
}

// The sign-in's device list that comes after its window went on is read
// when it comes, not at the next pause.
TEST_F(ListRecoveryTest, TheSignInsLateListIsReadWhenItComes) {
    MakePanel(120000, 120000);
    QSignalSpy loaded(panel_.get(), &dev::DeviceListPanel::ListLoaded);
    QSignalSpy failed(panel_.get(), &dev::DeviceListPanel::ListLoadFailed);
    ASSERT_TRUE(sim_.set_fault("PostRemoteInfoReq", "delay", 1500, 1));
    auto late = corvane::account::StartPostRemoteInfoReq();
    panel_->LoadDeviceList();
    ASSERT_TRUE(WaitFor([&] { return failed.count() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }, 20000))
        << "the late list waited for the next pause";
    EXPECT_EQ(ListRequests(), 1u);
    EXPECT_GE(RowOf("SN0001"), 0);
}

// The sign-in's storage states that come after the list was loaded reach
// the listed devices; a late reply that is no list of states leaves the
// states the devices had (set before, other than the server's).
TEST_F(ListRecoveryTest, LateStorageStatesReachTheListedDevices) {
    struct Case {
        const char* fault;
        const char* server_type;  // SN0001's after the reply
        const char* is_open;
    } cases[] = {{"none", "1", "1"}, {"http500", "9", "0"}, {"malformed", "9", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        panel_.reset();
        test_support::write_text(
            Data("OpenState.xsf"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket><MsgType>"
            "GetDevicesStorageTypeRsp</MsgType><Remote ID=\"1\" KVID=\"SN0001\" "
            "Storagetoken=\"old\" ServerTypeID=\"9\" IsOpen=\"0\"/></SPPacket>");
        corvane::account::g_storageStates.set_count(-1);
        auto list = corvane::account::StartAccountRemoteInfoReq();
        ASSERT_TRUE(list->wait_for(20000));
        // No round comes within the case: only the late reply changes the
        // states.
        MakePanel(120000, 120000);
        QSignalSpy loaded(panel_.get(), &dev::DeviceListPanel::ListLoaded);
        panel_->LoadDeviceList();
        ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }));
        const int32_t record = panel_->model()->RecordIndexAt(RowOf("SN0001"));
        ASSERT_GE(record, 0);
        ASSERT_EQ(g_remoteInfos.at(record)->ServerTypeID, "9");
        ASSERT_EQ(g_remoteInfos.at(record)->IsOpen, "0");

        ASSERT_TRUE(sim_.set_fault("GetDevicesStorageType", c.fault, 0, 1));
        auto late = corvane::account::StartGetDevicesStorageType();
        ASSERT_TRUE(WaitFor([&] { return late->finished(); }, 20000));
        // A stored reply is told before its exchange ends: the notice is
        // queued by now.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(g_remoteInfos.at(record)->ServerTypeID, c.server_type);
        EXPECT_EQ(g_remoteInfos.at(record)->IsOpen, c.is_open);
    }
}

// The sign-in's storage states and services that did not come are asked
// for again with the list's rounds: after the same pauses, one request at a
// time (the list's first while it has not come), until all have come; the
// listed devices then hold their states.
TEST_F(ListRecoveryTest, StorageRepliesThatDidNotComeAreAskedWithTheRoundsUntilTheyCome) {
    struct Case {
        const char* name;
        // Requests answered with an error page, the sign-in's first.
        int list_faults;
        int states_faults;
        int services_faults;
    } cases[] = {{"the list came", 0, 3, 2}, {"nothing came", 2, 2, 2}};
    // The order of a round's requests.
    const std::vector<std::string> kinds = {"PostRemoteInfoReq", "GetDevicesStorageType",
                                            "GetStorageServices"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel_.reset();
        corvane::account::g_storageStates.set_count(-1);
        ASSERT_TRUE(sim_.clear_log());
        for (size_t k = 0; k < kinds.size(); ++k) {
            const int faults = k == 0   ? c.list_faults
                               : k == 1 ? c.states_faults
                                        : c.services_faults;
            if (faults > 0) {
                ASSERT_TRUE(sim_.set_fault(kinds[k], "http500", 0, faults));
            }
        }
        // The sign-in's three requests.
        auto list = corvane::account::StartPostRemoteInfoReq();
        auto states = corvane::account::StartGetDevicesStorageType();
        auto services = corvane::account::StartGetStorageServices();
        for (auto* request : {list.get(), states.get(), services.get()})
            ASSERT_TRUE(request->wait_for(20000));
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(corvane::account::StorageReplies::StatesHad());
        ASSERT_FALSE(corvane::account::StorageReplies::ServicesHad());
        const size_t signed_in = sim_.requests().size();

        MakePanel(300, 1200);
        std::vector<int> armed;
        QObject::connect(panel_->recovery()->schedule(), &dev::AskAgainSchedule::Armed,
                         [&](int pause) { armed.push_back(pause); });
        panel_->LoadDeviceList();
        ASSERT_TRUE(WaitFor(
            [&] {
                return corvane::account::StorageReplies::StatesHad() &&
                       corvane::account::StorageReplies::ServicesHad() && RowOf("SN0001") >= 0 &&
                       !panel_->recovery()->round_running();
            },
            60000));
        EXPECT_EQ(panel_->recovery()->schedule()->pause_ms(), 0) << "a round is still armed";
        const int32_t record = panel_->model()->RecordIndexAt(RowOf("SN0001"));
        ASSERT_GE(record, 0);
        EXPECT_EQ(g_remoteInfos.at(record)->ServerTypeID, "1");
        EXPECT_FALSE(g_remoteInfos.at(record)->StorageToken.empty());

        // The rounds' requests as the server got them, after the sign-in's.
        auto requests = sim_.requests();
        ASSERT_GT(requests.size(), signed_in);
        requests.erase(requests.begin(), requests.begin() + static_cast<ptrdiff_t>(signed_in));
        std::vector<std::vector<size_t>> rounds;
        size_t last_kind = kinds.size();
        for (size_t i = 0; i < requests.size(); ++i) {
            const auto kind = static_cast<size_t>(
                std::find(kinds.begin(), kinds.end(), requests[i].msg_type) - kinds.begin());
            ASSERT_LT(kind, kinds.size()) << requests[i].msg_type;
            if (rounds.empty() || kind <= last_kind) rounds.emplace_back();
            rounds.back().push_back(i);
            last_kind = kind;
            // Each request is sent once the one before has been answered.
            if (i > 0) {
                EXPECT_GE(requests[i].at_ms * 1000 + 1000,
                          requests[i - 1].at_ms * 1000 + requests[i - 1].server_us)
                    << i;
            }
        }
        // A round after each pause armed; each after its whole pause.
        ASSERT_EQ(rounds.size(), armed.size());
        for (size_t r = 0; r < armed.size(); ++r) {
            EXPECT_EQ(armed[r], std::min(300 << r, 1200)) << r;
            if (r > 0) {
                EXPECT_GE(requests[rounds[r].front()].at_ms - requests[rounds[r - 1].back()].at_ms,
                          static_cast<uint64_t>(armed[r]))
                    << r;
            }
        }
        ASSERT_TRUE(sim_.clear_faults());
    }
}

// A list brought by a round, with a device chosen before it came: the same
// device stays chosen when the list holds it, none is otherwise; the panel
// and the view agree either way (what Delete asks about is what is shown
// chosen).
TEST_F(ListRecoveryTest, AListBroughtByARoundKeepsTheChosenDeviceOrNone) {
    struct Case {
        const char* chosen;  // added while the list failed, and chosen
        bool listed;         // the list that comes holds it
    } cases[] = {{"SN0002", true}, {"NEW1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        panel_.reset();
        std::filesystem::remove(Data("rduan.xsf"));
        ASSERT_TRUE(sim_.set_fault("PostRemoteInfoReq", "http500", 0, 1));
        MakePanel(200, 200);
        QSignalSpy loaded(panel_.get(), &dev::DeviceListPanel::ListLoaded);
        QSignalSpy failed(panel_.get(), &dev::DeviceListPanel::ListLoadFailed);
        panel_->LoadDeviceList();
        ASSERT_TRUE(WaitFor([&] { return failed.count() == 1; }));
        // Another tile above it, so the row it had is not its row in the
        // list that comes.
        dev::g_activatedDevices.Append({"chosen", c.chosen, "admin", "pw", "127.0.0.9"});
        panel_->StartMergeLanDevices();
        panel_->SelectRow(0);
        dev::g_activatedDevices.Append({"other", "NEW2", "admin", "pw", "127.0.0.9"});
        panel_->StartMergeLanDevices();
        ASSERT_EQ(Listed(), (std::vector<std::string>{"NEW2", c.chosen}));
        ASSERT_EQ(dev::g_selectedItem, 1) << "the panel follows its tile";

        ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }, 20000));
        const QModelIndexList shown = panel_->list()->selectionModel()->selectedIndexes();
        const int view_row = shown.isEmpty() ? -1 : shown.first().row();
        EXPECT_EQ(dev::g_selectedItem, view_row) << "panel and view disagree";
        EXPECT_EQ(view_row, c.listed ? RowOf(c.chosen) : -1);
        EXPECT_EQ(corvane::app::g_selectedDevice,
                  panel_->model()->RecordIndexAt(dev::g_selectedItem));
        const size_t notices = notices_.count();
        panel_->DeleteSelectedDevice();
        ASSERT_EQ(notices_.count(), notices + 1);
        if (c.listed) {
            EXPECT_NE(notices_.last().text.find(c.chosen), std::string::npos)
                << notices_.last().text;
        } else {
            EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("Down.MustCho"));
        }
    }
}

// The panel goes while a round waits for the server: its request is ended,
// and nothing of the round reaches the gone panel when the reply would
// have come.
TEST_F(ListRecoveryTest, APanelThatGoesMidRoundLeavesNothingBehind) {
    ASSERT_TRUE(sim_.set_fault("PostRemoteInfoReq", "delay", 1500, 1));
    MakePanel(50, 50);
    panel_->LoadDeviceList();
    ASSERT_TRUE(WaitFor([&] { return ListRequests() == 1; }));
    panel_.reset();
    EXPECT_EQ(corvane::app::g_remoteInfoBusy, 0) << "the request ended with its panel";
    // Until the server has sent the reply the request no longer waits for,
    // with the event loop running.
    ASSERT_TRUE(WaitFor([&] {
        const auto requests = sim_.requests_of("PostRemoteInfoReq");
        return !requests.empty() && requests[0].server_us != 0;
    }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ListRequests(), 1u);
}

}  // namespace
}  // namespace devices_test
