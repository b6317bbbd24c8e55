// Several threads calling random members of a control that has devices,
// then the control destroyed with its host window, round after round. Run
// under the address sanitizer, a widget touched off the GUI thread or
// destroyed twice shows up here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "control_fixture.h"
#include "tests/support/gui_events.h"
#include "tests/support/wait.h"
#include "tests/veltro_slots/fake_device.h"
#include "veltro/control/control_parts.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/veltro.h"

namespace {

namespace am = platform::automation;
using veltro_control_test::ControlFolders;
using veltro_test::FakeDevice;

constexpr int kRounds = 3;
constexpr int kThreads = 4;
constexpr int kCallsPerThread = 40;

// Members that stay on this machine: the device slots (with devices that
// need no link), the split view, the colours and folders, the player window
// and the Wi-Fi dialog's path (its link refused at once).
std::vector<am::DispId> local_members() {
    using namespace veltro::method;
    namespace p = veltro::property;
    return {kConnectServer,
            kConnectServers,
            kShowVideo,
            kShowVideo2,
            kStopSession,
            kStopSession2,
            kStartSession,
            kStartSession2,
            kGetSessionState,
            kGetSessionState2,
            kMute,
            kMute2,
            kVocalize,
            kVocalize2,
            kPTZControl,
            kPTZControl2,
            kRotate,
            kRotate2,
            kSetZoom,
            kSetZoom2,
            kSnapshot,
            kSnapshot2,
            kStartRecord,
            kStartRecord2,
            kStopRecord,
            kStopRecord2,
            kStartRecordFile,
            kCaptureIndex,
            kStartRecordIndex,
            kStopRecordIndex,
            kIsPlay,
            kGetCurIndexUrl,
            kGetContrast,
            kGetBright,
            kGetHue,
            kGetSaturation,
            kGetHZ,
            kSetHue,
            kSetIsControlAll,
            kSetWireLess,
            kSplitView,
            kGetSelectedPane,
            kInitFor,
            kPlayFile,
            kStopPlayFile,
            kStopAlarmSound,
            p::kBackgroundColor,
            p::kCapturePath,
            p::kRecordPath};
}

class Caller {
public:
    Caller(am::Dispatch& control, uint32_t seed, const std::vector<uint32_t>& devices)
        : control_(control), random_(seed), devices_(devices) {}

    void CallOne(const std::vector<am::DispId>& dispids) {
        const am::DispId dispid = dispids[Pick(dispids.size())];
        for (const am::Member& m : control_.members()) {
            if (m.dispid != dispid) continue;
            if (m.kind == am::Kind::Get) continue;
            std::vector<am::Variant> args;
            for (const am::Type type : m.args)
                args.push_back(ArgumentOf(type, dispid));
            control_.invoke(dispid, m.kind, am::Args(args));
            return;
        }
    }

private:
    size_t Pick(size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random_);
    }

    am::Variant ArgumentOf(am::Type type, am::DispId dispid) {
        static const int32_t numbers[] = {-1, 0, 1, 2, 3, 5, 100, 101, 107, 108};
        static const char* const texts[] = {"", "DEVA", "DEVB", "LocalDEVC", "/nonexistent/x.mp4"};
        switch (type) {
            case am::Type::I4:
                // InitFor: the split view or the single pane only; the other
                // modes start a server on a fixed port.
                if (dispid == veltro::method::kInitFor) return int32_t(Pick(2));
                return numbers[Pick(std::size(numbers))];
            case am::Type::UI4:
                if (!devices_.empty() && Pick(2) == 0) return devices_[Pick(devices_.size())];
                return static_cast<uint32_t>(numbers[Pick(std::size(numbers))]);
            case am::Type::UI2:
                // SetWireLess asks for its dialog with port 0.
                return static_cast<uint16_t>(Pick(2) == 0 ? 0 : 80);
            case am::Type::Bool:
                return Pick(2) == 0;
            case am::Type::String:
                return std::string(texts[Pick(std::size(texts))]);
            case am::Type::Bytes:
                return am::Bytes(Pick(2) == 0 ? 0 : 32, 0);
            default:
                return am::Variant();
        }
    }

    am::Dispatch& control_;
    std::mt19937 random_;
    std::vector<uint32_t> devices_;
};

class ConcurrentMembers : public ControlFolders {};

TEST_F(ConcurrentMembers, ThreadsCallingMembersThenDestroyingTheControl) {
    const std::vector<am::DispId> dispids = local_members();
    // Whatever modal dialog a member shows is closed again.
    const test_support::ModalDialogCloser closer;
    for (int round = 0; round < kRounds; ++round) {
        // The control inside a host window, as the facade holds it.
        auto host = std::make_unique<QWidget>();
        auto* control = new veltro::control::CVeltroCtrl(host.get());
        host->resize(640, 480);
        control->setGeometry(0, 0, 640, 480);
        host->show();
        veltro::DeviceSlots& table = *control->parts().device_slots;
        table.SetDeviceMaker([](const std::string&, const std::string& host_name,
                                const std::string& user, const std::string& password) {
            return std::make_shared<FakeDevice>(host_name, user, password, 0, 2, 0);
        });
        table.SetWifiLinkMaker([](const std::string&, const std::string&, const std::string&,
                                  const std::string&) { return veltro::WifiLink{}; });
        if (round % 2 == 0) am::call(*control, veltro::method::kInitFor, int32_t{0});
        std::vector<uint32_t> devices;
        for (const char* name : {"DEVA", "DEVB", "LocalDEVC"})
            devices.push_back(am::call<uint32_t>(*control, veltro::method::kConnectServer,
                                                 std::string(), std::string(name), uint16_t{0},
                                                 std::string(), std::string()));

        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                Caller caller(*control, static_cast<uint32_t>(round * 100 + t), devices);
                for (int i = 0; i < kCallsPerThread; ++i)
                    caller.CallOne(dispids);
                ++finished;
            });
        }
        const bool done = test_support::wait_until(
            [&] {
                QCoreApplication::processEvents();
                return finished.load() == kThreads;
            },
            60000);
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_TRUE(done);
        // A pane with the focus, as after a click, when the host goes.
        if (veltro::CSplitViewWnd* view = control->split_view()) view->Pane(0)->setFocus();
        QCoreApplication::processEvents();
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}  // namespace
