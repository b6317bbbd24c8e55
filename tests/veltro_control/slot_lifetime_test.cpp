// The device slots and the split view: pane members before any split view,
// devices connected before it, InitFor while another thread connects, and
// the delayed pane members called from threads Qt did not start.
#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "control_fixture.h"
#include "tests/support/wait.h"
#include "tests/veltro_slots/fake_device.h"
#include "veltro/control/control_parts.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/veltro.h"

namespace {

namespace am = platform::automation;
using veltro_control_test::ControlTest;
using veltro_test::FakeDevice;

// Runs the event loop until `done` holds or 5 s have passed.
bool pump_until(const std::function<bool()>& done) {
    // Events are processed before each check, so work that another thread has queued for the GUI
    // thread can run. A plain blocking wait here would hold up the very thing it waits for.
    return test_support::wait_until([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

// Starts each test with a shown control, no InitFor yet, and device slots that make fake devices
// instead of real ones.
class SlotLifetime : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        control().show();
        // before_connect is read when a device is made, so a test has to set it before it calls
        // Connect; a later change does not reach a device that already exists.
        device_slots().SetDeviceMaker([this](const std::string&, const std::string& host,
                                             const std::string& user, const std::string& password) {
            auto device = std::make_shared<FakeDevice>(host, user, password, 0, 2, 0);
            device->before_connect = before_connect;
            // Connect may be called from a thread other than the test's, so the list is extended
            // under its mutex.
            std::lock_guard lock(made_mutex);
            made.push_back(device);
            return device;
        });
    }

    // Returns the control's own object, not a copy, so its address can be compared before and
    // after InitFor.
    veltro::DeviceSlots& device_slots() { return *control().parts().device_slots; }

    // Goes through the dispatch interface as a host does. The result is a device handle only if
    // Handles::in_range accepts it, which the tests check before they pass it on.
    uint32_t Connect(const std::string& host) {
        return am::call<uint32_t>(control(), veltro::method::kConnectServer, std::string(), host,
                                  uint16_t{0}, std::string("admin"), std::string("pw"));
    }
    void InitFor(int32_t mode) { am::call(control(), veltro::method::kInitFor, mode); }

    std::function<void()> before_connect;
    std::mutex made_mutex;
    std::vector<std::shared_ptr<FakeDevice>> made;
};

// Every member that names or picks a pane, with what it answers when there
// is no pane.
void call_every_pane_member(am::Dispatch& control, uint32_t pane) {
    using namespace veltro::method;
    am::call(control, kStopSession, uint32_t{100}, uint32_t{100}, pane);
    EXPECT_EQ(am::call<int32_t>(control, kShowVideo2, pane), -1);
    EXPECT_EQ(am::call<int32_t>(control, kStartSession2), -1);
    am::call(control, kStopSession2);
    am::call(control, kRotate, pane, uint32_t{1});
    am::call(control, kSetZoom, pane, uint32_t{1});
    EXPECT_EQ(am::call<int32_t>(control, kSnapshot2), -1);
    EXPECT_FALSE(am::call<bool>(control, kIsPlay));
    // Unlike the members above, which answer -1 or false without a pane, stopping a recording
    // answers true. The index is signed here, hence the cast.
    EXPECT_TRUE(am::call<bool>(control, kStopRecordIndex, static_cast<int32_t>(pane)));
}

// The name becomes the suffix of the test's name, so it may hold only letters and digits.
struct NoSplitViewCase {
    const char* name;
    std::optional<int32_t> mode;  // the InitFor before the calls, if any
};

class PaneMembersWithoutSplitView : public SlotLifetime,
                                    public ::testing::WithParamInterface<NoSplitViewCase> {};

TEST_P(PaneMembersWithoutSplitView, FindNoPaneAndAnswerTheirFailure) {
    if (GetParam().mode) InitFor(*GetParam().mode);
    // The cases rest on this: a mode that creates a split view would provide panes and does not
    // belong in the list below.
    ASSERT_EQ(control().split_view(), nullptr);
    // A real device is connected first, so that the -1 from ShowVideo below comes from the absent
    // pane and not from a bad handle.
    const uint32_t dev = Connect("DEVA");
    ASSERT_TRUE(platform::Handles::in_range(dev));
    for (const uint32_t pane : {0u, 5u, 107u})
        call_every_pane_member(control(), pane);
    EXPECT_EQ(am::call<int32_t>(control(), veltro::method::kShowVideo, dev, int32_t{0}, uint32_t{0},
                                int32_t{-1}),
              -1);
    // The device keeps its slot.
    EXPECT_EQ(device_slots().UsedSlots(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, PaneMembersWithoutSplitView,
                         ::testing::Values(NoSplitViewCase{"BeforeInitFor", std::nullopt},
                                           NoSplitViewCase{"Playback", 101},
                                           NoSplitViewCase{"PictureServer", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SlotLifetime, ADeviceConnectedBeforeTheSplitViewIsShownInIt) {
    const uint32_t dev = Connect("DEVA");
    ASSERT_TRUE(platform::Handles::in_range(dev));
    InitFor(0);
    veltro::CSplitViewWnd* view = control().split_view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(am::call<int32_t>(control(), veltro::method::kShowVideo, dev, int32_t{0}, uint32_t{0},
                                int32_t{2}),
              0);
    // The last argument of ShowVideo picked the pane: 2 was passed, so the device must be found in
    // Pane(2).
    EXPECT_EQ(view->PaneShowing(dev), view->Pane(2));
    // ShowVideo2 is passed 0, but the expected answer fits pane 2, the only one with a video, so
    // pane 2 has to be selected first.
    view->SelectPane(2);
    EXPECT_EQ(am::call<int32_t>(control(), veltro::method::kShowVideo2, uint32_t{0}),
              veltro::kShowVideoAlreadyShown);
    // Released by its pane through the same slots.
    am::call(control(), veltro::method::kStopSession, uint32_t{100}, uint32_t{100}, uint32_t{2});
    EXPECT_EQ(device_slots().UsedSlots(), 0);
    EXPECT_FALSE(view->Pane(2)->IsBound());
}

TEST_F(SlotLifetime, InitForWhileAnotherThreadConnectsKeepsItsSlots) {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    // Holds the connecting thread inside the device's connect until the test sets release. It is
    // assigned before the thread starts, so that the device made there gets it; it refers to
    // locals, which therefore have to outlive that thread.
    before_connect = [&] {
        std::unique_lock lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    const veltro::DeviceSlots* before = &device_slots();
    std::atomic<uint32_t> dev{0};
    std::atomic<bool> done{false};
    std::thread caller([&] {
        dev = Connect("DEVA");
        done = true;
    });
    ASSERT_TRUE(pump_until([&] {
        std::lock_guard lock(mutex);
        return entered;
    }));
    // Runs while the other thread is still halfway through its connect. The slots must remain the
    // same object, since that thread will store its device in them once it goes on.
    InitFor(0);
    EXPECT_EQ(&device_slots(), before);
    {
        // Set under the mutex, so the change cannot fall between the waiter's check of release and
        // its going to sleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    const bool finished = pump_until([&] { return done.load(); });
    // Joined before the result is asserted: a failed ASSERT returns from the test, and destroying
    // a std::thread that is still joinable ends the process.
    caller.join();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(platform::Handles::in_range(dev.load()));
    EXPECT_EQ(am::call<int32_t>(control(), veltro::method::kShowVideo, dev.load(), int32_t{0},
                                uint32_t{0}, int32_t{0}),
              0);
    EXPECT_EQ(control().split_view()->PaneShowing(dev.load()), control().split_view()->Pane(0));
}

// CaptureIndex and StartRecordIndex act a moment after the call; from a
// thread without an event loop they still act, on the GUI thread. The pane
// a snapshot was asked of reports it as a click.
TEST_F(SlotLifetime, DelayedPaneMembersCalledFromAPlainThreadAct) {
    InitFor(0);
    const uint32_t dev = Connect("DEVA");
    ASSERT_EQ(am::call<int32_t>(control(), veltro::method::kShowVideo, dev, int32_t{0}, uint32_t{0},
                                int32_t{0}),
              0);
    veltro::CVideoPaneWnd* pane = control().split_view()->Pane(0);
    ASSERT_FALSE(pane->Recording());
    // Whatever the binding itself reported has passed.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    std::atomic<int> clicks{0};
    // Subscribed only after the loop above has drained the queue, so clicks left over from binding
    // the video are not counted.
    const uint32_t cookie =
        control().connection_point()->advise([&](const am::EventInfo& event, am::Args) {
            // The comparison adds 1 for a click and 0 for any other event.
            clicks += event.dispid == veltro::event::kOnClick;
        });

    // Calls the member on a plain std::thread and keeps the event loop running until the call has
    // returned. The result says only that the call came back in time; its effect comes later and
    // is awaited separately.
    const auto from_plain_thread = [&](am::DispId member) {
        std::atomic<bool> done{false};
        std::thread caller([&] {
            EXPECT_TRUE(am::call<bool>(control(), member, int32_t{0}));
            done = true;
        });
        const bool returned = pump_until([&] { return done.load(); });
        caller.join();
        return returned;
    };
    ASSERT_TRUE(from_plain_thread(veltro::method::kCaptureIndex));
    EXPECT_TRUE(pump_until([&] { return clicks.load() > 0; }));
    ASSERT_TRUE(from_plain_thread(veltro::method::kStartRecordIndex));
    EXPECT_TRUE(pump_until([&] { return pane->Recording(); }));
    // The handler refers to the local counter, so it is removed before the counter goes out of
    // scope.
    control().connection_point()->unadvise(cookie);
    am::call(control(), veltro::method::kStopRecordIndex, int32_t{0});
}

}  // namespace
