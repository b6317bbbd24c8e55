// The connection manager: keep-alive on the manager's clock, NOTIFY records
// over the alarm channel, event delivery to the callback and the listener,
// many connections, the slot pool, device-initiated links and a clean
// shut-down with requests in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

#include "common/devtext/ctp_codes.h"
#include "tests/zandor_ctp/ctp_fixture.h"
#include "zandor/common_names.h"
#include "zandor/zandor_listener.h"

namespace zandor::testing {
namespace {

using CtpManagerTest = CtpFixture;

TEST_F(CtpManagerTest, IdleConnectionGetsAKeepAliveAnswered) {
    StartDevice();
    CtpConnection* conn = Connect();
    ASSERT_EQ(CTPGetConnStatus(conn), kConnConnected);
    clock_.advance(29000);
    clock_.advance(2000);
    ASSERT_TRUE(recorder().wait_code(kCtpEventKeepAliveAnswered));
    EXPECT_EQ(device_->counters().keepalives.load(), 1);
    EXPECT_EQ(CTPGetConnStatus(conn), kConnConnected);
}

TEST_F(CtpManagerTest, UnansweredKeepAliveFiresEvent215AndKeepsTheState) {
    StartDevice([](devsim::DeviceConfig& d) { d.faults = devsim::kFaultSilentKeepAlive; });
    CtpConnection* conn = Connect();
    clock_.advance(31000);
    ASSERT_TRUE(wait_until([&] { return device_->counters().keepalives.load() == 1; }));
    EXPECT_FALSE(recorder().wait_code(kCtpEventKeepAliveFailed, 200)) << "not before 3000 ms";
    clock_.advance(3100);
    ASSERT_TRUE(recorder().wait_code(kCtpEventKeepAliveFailed));
    EXPECT_EQ(CTPGetConnStatus(conn), kConnConnected) << "the library does not reconnect";
}

const std::string kAlarm = "-type md\r\n-chn 2\r\n-onoff 1\r\n-recchn 0\r\n\r\n";

class CtpNotifyFraming : public CtpFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CtpNotifyFraming, EveryMessageBecomesARecordInOrder) {
    StartDevice([&](devsim::DeviceConfig& d) { d.faults = GetParam(); });
    CtpConnection* conn = Connect(kConnectAlarm);
    ASSERT_EQ(CTPGetConnStatus(conn), kConnConnected);
    ASSERT_TRUE(wait_until([&] { return device_->counters().alarm_channels.load() == 1; }));
    recorder().clear();
    using devsim::CtpService;
    device_->push_notify({
        CtpService::make_notify("alarm", kAlarm),
        CtpService::make_notify("message", "payload"),
        CtpService::make_notify("login", "-user bob\r\n-ip 10.0.0.9\r\n-usercnt 2\r\n\r\n"),
        CtpService::make_notify("notify", "free text", true, "cam7"),
        CtpService::make_notify("alarm", "-type xyz\r\n\r\n"),
        CtpService::make_notify("ALARM", kAlarm),
        CtpService::make_notify("alarm", "-type io\r\n-chn 1\r\n-vchn 3\r\n\r\n", false),
        CtpService::make_notify("reboot", ""),
    });
    ASSERT_TRUE(recorder().wait_for([](const std::vector<Seen>& v) { return v.size() >= 6; }));
    const std::vector<Seen> seen = recorder().seen();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].code, kCtpNotifyAlarm);
    EXPECT_EQ(seen[0].detail, "alarm type=2 chn=2 vchn=-1");
    EXPECT_EQ(seen[0].object, conn);
    EXPECT_EQ(seen[1].code, kCtpNotifyMessage);
    EXPECT_EQ(seen[1].detail, "payload");
    EXPECT_EQ(seen[2].code, kCtpNotifyLogin);
    EXPECT_EQ(seen[2].detail, "bob@10.0.0.9");
    EXPECT_EQ(seen[3].code, kCtpNotifyText);
    EXPECT_EQ(seen[3].detail, "cam7|free text");
    EXPECT_EQ(seen[4].code, kCtpNotifyAlarm);
    EXPECT_EQ(seen[4].detail, "alarm type=1 chn=1 vchn=3");
    EXPECT_EQ(seen[5].code, kCtpEventReboot);
    EXPECT_EQ(seen[5].object, conn);
}

INSTANTIATE_TEST_SUITE_P(Faults, CtpNotifyFraming,
                         ::testing::Values(devsim::kFaultNone, devsim::kFaultSplitWrites,
                                           devsim::kFaultDoubleNotify, devsim::kFaultOversizeNotify,
                                           devsim::kFaultDoubleNotify | devsim::kFaultSplitWrites));

// A listener with its own thread and queue, as a window with a message loop.
class ThreadListener final : public ZkEventListener {
public:
    ThreadListener() : thread_([this] { loop(); }) {}
    ~ThreadListener() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void post(uint32_t message, int32_t code, void* object) override {
        std::lock_guard lock(mutex_);
        queue_.push_back({message, code, object});
        posting_threads_.push_back(std::this_thread::get_id());
        cv_.notify_all();
    }
    struct Handled {
        uint32_t message;
        int32_t code;
        bool on_own_thread;
    };
    std::vector<Handled> handled() {
        std::lock_guard lock(mutex_);
        return handled_;
    }
    bool posted_from_own_thread() {
        std::lock_guard lock(mutex_);
        for (auto id : posting_threads_) {
            if (id == thread_.get_id()) return true;
        }
        return false;
    }

private:
    struct Item {
        uint32_t message;
        int32_t code;
        void* object;
    };
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_ && queue_.empty()) return;
            Item item = queue_.front();
            queue_.pop_front();
            handled_.push_back(
                {item.message, item.code, std::this_thread::get_id() == thread_.get_id()});
            // The handler owns NOTIFY records and frees them.
            if (item.code >= kCtpNotifyAlarm && item.code <= kCtpNotifyText) {
                ZKH_DefaultNotifyMessageHandler(static_cast<uint32_t>(item.code), item.object);
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
    std::vector<Handled> handled_;
    std::vector<std::thread::id> posting_threads_;
    bool stop_ = false;
    std::thread thread_;
};

TEST_F(CtpManagerTest, EventsTheCallbackDeclinesReachTheListenerOnItsThread) {
    StartDevice();
    ThreadListener listener;
    ASSERT_EQ(ZKH_SetEventListener(1027, &listener), &listener);
    recorder().answer = 0;  // decline events; NOTIFY records are declined below
    ZKH_SetEventCallback([](int32_t code, void* object) -> intptr_t {
        record_event(code >= 200 ? code : 0, object);
        return 0;
    });
    CtpConnection* conn = Connect(kConnectAlarm);
    ASSERT_TRUE(wait_until([&] { return device_->counters().alarm_channels.load() == 1; }));
    device_->push_notify({devsim::CtpService::make_notify("alarm", kAlarm),
                          devsim::CtpService::make_notify("message", "m")});
    ASSERT_TRUE(wait_until([&] {
        int records = 0;
        for (const auto& h : listener.handled())
            records += h.code < 200;
        return records == 2;
    }));
    const auto handled = listener.handled();
    ASSERT_GE(handled.size(), 4u);
    EXPECT_EQ(handled[0].code, kCtpEventConnecting);
    EXPECT_EQ(handled[1].code, kCtpEventConnected);
    for (const auto& h : handled) {
        EXPECT_EQ(h.message, 1027u);
        EXPECT_TRUE(h.on_own_thread);
    }
    EXPECT_FALSE(listener.posted_from_own_thread());
    EXPECT_TRUE(recorder().wait_code(kCtpEventConnected)) << "the callback saw it first";
    // An event the callback handles does not reach the listener.
    ZKH_SetEventCallback(&record_event);
    recorder().answer = 1;
    const size_t before = listener.handled().size();
    CTPDisconnect(conn);
    ASSERT_TRUE(recorder().wait_code(kCtpEventClosed));
    EXPECT_EQ(listener.handled().size(), before);
    ZKH_SetEventListener(0, nullptr);
}

TEST_F(CtpManagerTest, HundredConnectionsThroughOneManager) {
    StartDevice();
    InitLibrary([](CtpManagerOptions& o) { o.keepalive_seconds = 1 << 30; });
    constexpr int kConnections = 100;
    std::vector<CtpConnection*> conns(kConnections);
    std::vector<std::thread> threads;
    std::atomic<int> connected{0}, answered{0};
    for (int t = 0; t < 10; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < kConnections; i += 10) {
                conns[i] = CTPCreateConn();
                if (CTPConnect(conns[i], "127.0.0.1", device_->port(), "admin", "admin", 0) == 0) {
                    ++connected;
                }
            }
            for (int round = 0; round < 5; ++round) {
                for (int i = t; i < kConnections; i += 10) {
                    if (CTPExecCmd(conns[i], "echo -round 1") == 0) ++answered;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(connected.load(), kConnections);
    EXPECT_EQ(answered.load(), kConnections * 5);
    EXPECT_EQ(manager_->free_slot_count(), kCtpSlotCount);
    EXPECT_EQ(manager_->Connections().size(), static_cast<size_t>(kConnections));
}

TEST_F(CtpManagerTest, UninitWithRequestsInFlightEndsThemCleanly) {
    StartDevice();
    InitLibrary([](CtpManagerOptions& o) { o.keepalive_seconds = 1 << 30; });
    constexpr int kConnections = 20;
    std::vector<CtpConnection*> conns;
    for (int i = 0; i < kConnections; ++i) {
        int32_t r;
        conns.push_back(Connect(0, "admin", "admin", &r));
        ASSERT_EQ(r, 0);
    }
    std::vector<std::thread> threads;
    std::vector<int32_t> results(kConnections, -1);
    for (int i = 0; i < kConnections; ++i) {
        threads.emplace_back([&, i] { results[i] = CTPExecCmd(conns[i], "hush"); });
    }
    ASSERT_TRUE(wait_until([&] { return device_->counters().commands.load() == kConnections; }));
    EXPECT_EQ(ZK_UninitNetLib(), 0);
    for (auto& t : threads)
        t.join();
    for (int32_t r : results)
        EXPECT_EQ(r, kCtpTimeout);
    EXPECT_EQ(CTPGetConnStatus(conns[0]), 0) << "handles are invalid afterwards";
    EXPECT_EQ(CTPExecCmd(conns[0], "echo"), kCtpOtherError);
    // The library starts again.
    manager_.reset();
    int32_t r;
    Connect(0, "admin", "admin", &r);
    EXPECT_EQ(r, 0);
}

TEST_F(CtpManagerTest, AllSlotsInUseMakeTheNextTakerWait) {
    InitLibrary();
    std::vector<CtpRequestSlot*> taken;
    for (int i = 0; i < kCtpSlotCount; ++i)
        taken.push_back(manager_->TakeSlot());
    EXPECT_EQ(manager_->free_slot_count(), 0);
    std::atomic<CtpRequestSlot*> late{nullptr};
    std::thread t([&] { late = manager_->TakeSlot(); });
    EXPECT_FALSE(wait_until([&] { return late.load() != nullptr; }, 100));
    manager_->FreeSlot(taken.back());
    t.join();
    EXPECT_EQ(late.load(), taken.back());
    taken.back() = late.load();
    for (CtpRequestSlot* s : taken)
        manager_->FreeSlot(s);
    EXPECT_EQ(manager_->free_slot_count(), kCtpSlotCount);
}

// A second device that stops reading its socket once logged in.
std::unique_ptr<devsim::CtpService> StartStalledDevice() {
    devsim::DeviceConfig config;
    config.bind_address = "127.0.0.1";
    config.ctp_port = 0;
    config.faults = devsim::kFaultStopReading;
    auto device = std::make_unique<devsim::CtpService>(config);
    std::string error;
    EXPECT_TRUE(device->start(&error)) << error;
    return device;
}

// More than any socket buffers hold: the send cannot finish while the
// device does not read.
const std::string kHugeBody(16 * 1024 * 1024, 'x');
// Generous: a busy machine takes seconds to log in and to start a send of
// 16 MiB; only a stall takes this long.
constexpr uint32_t kStallWaitMs = 30000;

// A request to a device that stops reading holds up only its own caller:
// commands to another device run while it is stuck in its send.
TEST_F(CtpManagerTest, DeviceThatStopsReadingDelaysOnlyItself) {
    StartDevice();
    auto stalled_device = StartStalledDevice();
    CtpConnection* healthy = Connect();
    CtpConnection* stalled = CTPCreateConn();
    ASSERT_EQ(CTPConnect(stalled, "127.0.0.1", stalled_device->port(), "admin", "admin", 0), 0);
    ASSERT_TRUE(
        wait_until([&] { return stalled_device->counters().stalled_sessions == 1; }, kStallWaitMs));
    // Long enough that nothing ends the stuck send while the test runs.
    CCtpConn::from_handle(stalled)->set_timeout_ms(120000);
    std::atomic<int32_t> stuck_result{-1};
    std::thread stuck([&] {
        stuck_result =
            CTPCommandWithCallback(stalled, "upload", kHugeBody.c_str(), nullptr, nullptr);
    });
    ASSERT_TRUE(
        wait_until([&] { return stalled_device->counters().unread_bytes > 0; }, kStallWaitMs));

    std::atomic<int> answered{0};
    std::thread others([&] {
        for (int i = 0; i < 10; ++i) {
            if (CTPExecCmd(healthy, "cfgsvr -list") == 0) ++answered;
        }
    });
    EXPECT_TRUE(wait_until([&] { return answered == 10; }, 30000))
        << "commands to another device waited for the stuck send";
    EXPECT_EQ(stuck_result, -1) << "the stuck send is still stuck";
    // The device goes away with the request unread: the send fails.
    stalled_device->stop();
    EXPECT_TRUE(wait_until([&] { return stuck_result != -1; }, 30000));
    others.join();
    stuck.join();
    EXPECT_EQ(stuck_result, kCtpSocketError);
}

// A request that cannot be sent whole within the command time-out is a
// socket error, not a time-out of a reply (the manager's clock stands still
// here, so no reply time-out can pass).
TEST_F(CtpManagerTest, RequestThatCannotBeSentReportsASocketError) {
    auto stalled_device = StartStalledDevice();
    InitLibrary();
    CtpConnection* stalled = CTPCreateConn();
    ASSERT_EQ(CTPConnect(stalled, "127.0.0.1", stalled_device->port(), "admin", "admin", 0), 0);
    ASSERT_TRUE(
        wait_until([&] { return stalled_device->counters().stalled_sessions == 1; }, kStallWaitMs));
    CCtpConn::from_handle(stalled)->set_timeout_ms(300);
    std::atomic<int32_t> result{-1};
    std::thread stuck([&] {
        result = CTPCommandWithCallback(stalled, "upload", kHugeBody.c_str(), nullptr, nullptr);
    });
    EXPECT_TRUE(wait_until([&] { return result != -1; }, 30000));
    clock_.advance(600000);  // lets a request that waits for a reply end either way
    stuck.join();
    EXPECT_EQ(result, kCtpSocketError);
    stalled_device->stop();
}

// The library's threads wait on flags that a stop changes: a stop right
// after a start must reach every one of them, however the threads are timed.
// The attach thread waits for work or the stop. A stop that comes just as it
// is about to wait must still wake it: the stop changes the flag under the
// thread's lock, so it cannot fall between the thread's look and its wait.
TEST(CtpManagerLifetime, StopJustBeforeTheAttachWaitIsSeen) {
    std::atomic<CCtpConnManager*> manager_seen{nullptr};
    std::atomic<bool> about_to_wait{false};
    CtpManagerOptions options;
    options.before_attach_wait = [&] {
        if (about_to_wait.exchange(true)) return;
        // A stop that does not need this lock lands here, and its wake-up
        // goes out before the thread waits.
        CCtpConnManager* m = manager_seen.load();
        if (wait_until([&] { return m != nullptr && !m->running(); }, 300)) platform::sleep_ms(100);
    };
    auto manager = std::make_shared<CCtpConnManager>(options);
    manager_seen = manager.get();
    ASSERT_TRUE(manager->Start());
    ASSERT_TRUE(wait_until([&] { return about_to_wait.load(); }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        manager->Shutdown();
        stopped = true;
    });
    if (!wait_until([&] { return stopped.load(); }, 20000)) {
        // The attach thread missed the stop; the join would hang for ever.
        std::fprintf(stderr, "the manager's stop hung in its join\n");
        std::abort();
    }
    stopper.join();
}

// Managers started and stopped at once, many times on several threads.
TEST(CtpManagerLifetime, StopRightAfterStartNeverHangs) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> rounds{0};
    std::vector<std::thread> starters;
    for (int t = 0; t < kThreads; ++t) {
        starters.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto manager = std::make_shared<CCtpConnManager>(CtpManagerOptions{});
                EXPECT_TRUE(manager->Start());
                manager->Shutdown();
                ++rounds;
            }
        });
    }
    if (!wait_until([&] { return rounds.load() == kThreads * kRounds; }, 60000)) {
        std::fprintf(stderr, "a stop hung after %d rounds\n", rounds.load());
        std::abort();
    }
    for (std::thread& t : starters)
        t.join();
}

TEST_F(CtpManagerTest, SecondInitMakesASecondManager) {
    StartDevice();
    InitLibrary();
    auto first = manager_;
    CtpConnection* a = CTPCreateConn();
    InitLibrary();
    CtpConnection* b = CTPCreateConn();
    EXPECT_NE(first, manager_);
    EXPECT_TRUE(first->running());
    EXPECT_TRUE(first->Find(CCtpConn::from_handle(a)));
    EXPECT_TRUE(manager_->Find(CCtpConn::from_handle(b)));
    EXPECT_FALSE(manager_->Find(CCtpConn::from_handle(a)));
    first->Shutdown();
}

TEST_F(CtpManagerTest, DeviceInitiatedLinkAttachesAndConnectsBackForAlarms) {
    InitLibrary([](CtpManagerOptions& o) {
        o.listen = true;
        o.listen_port = 0;
    });
    ASSERT_TRUE(wait_until([&] { return manager_->listen_port() != 0; }));
    CtpConnection* conn = CTPCreateConn();
    ASSERT_EQ(CtpLookup(conn)->SetLogin("", "ATTACH0001"), 0);
    recorder().incoming_answer = conn;
    const std::string home = "127.0.0.1:" + std::to_string(manager_->listen_port());
    StartDevice([&](devsim::DeviceConfig& d) { d.call_home = home; });
    ASSERT_TRUE(recorder().wait_code(kCtpEventConnected));
    EXPECT_TRUE(recorder().wait_code(kCtpEventIncoming));
    EXPECT_EQ(CTPGetConnStatus(conn), kConnConnected);
    EXPECT_TRUE(CtpLookup(conn)->attached());
    EXPECT_EQ(device_->counters().connect_backs.load(), 1);
    ASSERT_TRUE(wait_until([&] { return device_->counters().alarm_channels.load() == 1; }));
    ASSERT_TRUE(wait_until([&] { return CtpLookup(conn)->alarm_fd() >= 0; }));
    device_->push_notify({devsim::CtpService::make_notify("alarm", kAlarm)});
    EXPECT_TRUE(recorder().wait_code(kCtpNotifyAlarm));
    EXPECT_EQ(CTPConnect(conn, "127.0.0.1", 1, "", "ATTACH0001", 0), kCtpAttached);
}

TEST_F(CtpManagerTest, DeviceLinkWithoutCallbackIsClosed) {
    ZKH_SetEventCallback(nullptr);
    InitLibrary([](CtpManagerOptions& o) { o.listen = true; });
    ASSERT_TRUE(wait_until([&] { return manager_->listen_port() != 0; }));
    const std::string home = "127.0.0.1:" + std::to_string(manager_->listen_port());
    StartDevice([&](devsim::DeviceConfig& d) { d.call_home = home; });
    // The device's session ends when we close its link.
    EXPECT_TRUE(wait_until([&] { return device_->counters().sessions_ended.load() == 1; }));
    EXPECT_EQ(device_->counters().attaches.load(), 0);
    EXPECT_TRUE(manager_->Connections().empty());
}

}  // namespace
}  // namespace zandor::testing

namespace zandor::testing {
namespace {

TEST_F(CtpManagerTest, ProxyHubListsSubConnectionsAndRoutesTheirNotify) {
    StartDevice();
    InitLibrary();
    CtpConnection* hub = CTPCreateConn();
    auto conn = CtpLookup(hub);
    conn->set_proxy(true);
    ASSERT_EQ(CTPConnect(hub, "127.0.0.1", device_->port(), "admin", "admin", kConnectAlarm), 0);
    const auto subs = conn->sub_connections();
    ASSERT_EQ(subs.size(), 2u) << "lines with two fields or more";
    EXPECT_EQ(subs[0]->host(), "10.0.0.5");
    EXPECT_STREQ(subs[0]->device_info().name, "cam A");
    EXPECT_STREQ(subs[1]->device_info().serial, "SN6");
    // A sub-connection shares the hub's socket and queue.
    ASSERT_EQ(subs[1]->Connect(0), 0);
    std::string text;
    EXPECT_EQ(subs[1]->ExecCommand("echo", &text), 0);
    ASSERT_TRUE(wait_until([&] { return device_->counters().alarm_channels.load() == 1; }));
    recorder().clear();
    device_->push_notify({devsim::CtpService::make_notify("alarm", kAlarm, true, "10.0.0.6"),
                          devsim::CtpService::make_notify("notify", "x", true, "10.0.0.6")});
    ASSERT_TRUE(recorder().wait_for([](const std::vector<Seen>& v) { return v.size() >= 2; }));
    const auto seen = recorder().seen();
    EXPECT_EQ(seen[0].object, subs[1]->handle()) << "the sub-connection the Host names";
    EXPECT_EQ(seen[1].object, hub) << "kind 7 always names the receiving connection";
}

}  // namespace
}  // namespace zandor::testing
