// A control destroyed right after six threads called random members of it,
// with a camera that answers: the members reach the device, its pictures
// reach the panes, and then the control goes on the GUI thread. Each
// control is reached as a host reaches it: by ProgID from its module, and
// by DISPID. Every thread runs from a seed of its own, the same in every
// run. Everything runs in network namespaces of the test's own.
//
// Each round ends the way a person's session may: the camera in a pane that
// is clicked (a snapshot of a pane clicks it, and a pane showing a picture
// then takes the focus), the keyboard in another window, the view in full
// screen, and the control closed. No window may then keep pointing its
// focus at a widget that has gone: Qt reads that pointer when the window's
// next widget goes (a crash in QWidget::clearFocus) or when the window is
// activated again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ombrel/ombrel.h"
#include "platform/automation/automation.h"
#include "platform/base/handles.h"
#include "tests/ombrel/member_script.h"
#include "tests/support/files.h"
#include "tests/support/gui_events.h"
#include "tests/support/h264_clips.h"
#include "tests/support/network_lab.h"
#include "tests/support/thread_in_namespace.h"
#include "tests/support/wait.h"
#include "veltro/veltro.h"

namespace {

namespace am = platform::automation;
using ombrel_test::ArgumentPools;
using ombrel_test::Handles;
using ombrel_test::MemberScript;

constexpr int kRounds = 4;
constexpr int kThreads = 6;
constexpr int kCallsPerThread = 30;
// Bounds a round that hangs; a round takes seconds.
constexpr uint32_t kRoundDeadlineMs = 300000;
// How often the end of a round clicks the camera's pane, at most, until a
// pane has the focus (and then waits as long for the other window).
constexpr int kClicks = 200;
constexpr auto kClickPause = std::chrono::milliseconds(300);
constexpr const char* kSerial = "LT0000000001";
constexpr const char* kLink = "LocalLT0000000001";
constexpr const char* kPassword = "devpass";

std::string bin_dir() {
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return bin ? bin : ".";
}

// A control of one module: how a round readies it, shows the camera in a
// pane, makes sure it has panes, and puts them in full screen.
struct ControlCase {
    const char* name;
    const char* module;
    const char* prog_id;
    am::DispId capture_index;  // CaptureIndex(pane)
    std::function<void(ArgumentPools&)> pools;
    std::function<void(am::Dispatch&, int round)> ready;
    std::function<void(am::Dispatch&, int32_t pane, Handles&)> show_camera;
    std::function<void(am::Dispatch&)> make_panes;
    std::function<void(am::Dispatch&)> full_screen;
};

// Named by its name in test listings.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

// What every case draws from: the camera, other devices, files.
void common_pools(ArgumentPools& pools) {
    pools.numbers = {-1, 0, 1, 2, 4, 9, 16, 100, 101, 107, 0x40000001};
    pools.texts = {"",          kLink,       kLink,
                   "admin",     kPassword,   "LocalDEVB",
                   "RelayDEVC", "127.0.0.1", "/nonexistent/x.mp4"};
}

const ControlCase kCases[] = {
    {"VideoControl", "libveltro.so", veltro::kProgId, veltro::method::kCaptureIndex,
     [](ArgumentPools& pools) {
         common_pools(pools);
         // 101 makes the player window; 2 and -1 start the picture server.
         pools.numbers_of[veltro::method::kInitFor] = {0, 1, 101, 2, -1};
         // The camera keeps its password, so that later calls still reach it;
         // the view goes full screen at the round's end.
         pools.skipped = {veltro::method::kModifyAdminPwd, veltro::method::kFullScreen};
     },
     [](am::Dispatch& control, int round) {
         // The player window beside the split view or one pane, or the
         // split view alone.
         static const int32_t modes[][2] = {{0, 101}, {1, 101}, {0, 0}};
         for (const int32_t mode : modes[round % 3])
             am::call(control, veltro::method::kInitFor, mode);
     },
     [](am::Dispatch& control, int32_t pane, Handles& handles) {
         const auto device = am::call<uint32_t>(control, veltro::method::kConnectServer,
                                                std::string(), std::string(kLink), uint16_t{0},
                                                std::string("admin"), std::string(kPassword));
         if (!platform::Handles::in_range(device)) return;
         handles.Add(device);
         am::call(control, veltro::method::kShowVideo, device, int32_t{0}, uint32_t{0}, pane);
     },
     [](am::Dispatch& control) { am::call(control, veltro::method::kInitFor, int32_t{0}); },
     [](am::Dispatch& control) { am::call(control, veltro::method::kFullScreen); }},
    {"Facade", "libombrel.so", ombrel::kProgId, ombrel::kCaptureIndex,
     [](ArgumentPools& pools) {
         common_pools(pools);
         pools.numbers_of[ombrel::kSetInit] = {0, 1, 2, -1, 101, ombrel::kSetInitExitScreen};
         pools.skipped = {ombrel::kModifyAdminPwd, ombrel::kModifyPwd, ombrel::kFullScreen};
     },
     [](am::Dispatch& facade, int round) {
         // Half the rounds start with a video control; in the others a
         // script's SetInit makes it, from its own thread.
         if (round % 2 == 0) am::call(facade, ombrel::kSetInit, int32_t{0});
     },
     [](am::Dispatch& facade, int32_t pane, Handles&) {
         am::put(facade, ombrel::kUrl, std::string(kLink));
         am::put(facade, ombrel::kUser, std::string("admin"));
         am::put(facade, ombrel::kPwd, std::string(kPassword));
         am::put(facade, ombrel::kChannel, int32_t{0});
         am::call(facade, ombrel::kShowIndex, pane);
         am::call(facade, ombrel::kPlay);
     },
     // A video control made by a script stays as it was made.
     [](am::Dispatch& facade) { am::call(facade, ombrel::kSetInit, int32_t{0}); },
     [](am::Dispatch& facade) { am::call(facade, ombrel::kSetInit, ombrel::kSetInitFullScreen); }},
};

// Widgets whose focus (the widget that has, or last had, the focus inside
// them) is no longer a widget.
std::vector<std::string> DanglingFocus() {
    const QWidgetList live = QApplication::allWidgets();
    std::vector<std::string> found;
    for (const QWidget* w : live) {
        const QWidget* focus = w->focusWidget();
        if (focus != nullptr && !live.contains(focus))
            found.push_back(w->metaObject()->className() + std::string(" ") +
                            w->objectName().toStdString());
    }
    return found;
}

// True when a widget inside the control (a pane), not the control itself,
// has its window's focus.
bool PaneHasFocus(QWidget& window, QWidget& control) {
    const QWidget* focus = window.focusWidget();
    return focus != nullptr && focus != &control && control.isAncestorOf(focus);
}

class DestroyedAfterCalls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(DestroyedAfterCalls, WithACameraAnswering) {
    const ControlCase& c = GetParam();
    REQUIRE_NETWORK_LAB();
    test_support::TempDir dir;
    // The control's folders and settings in the test's own folder.
    for (const char* sub : {"home", "config", "data"})
        std::filesystem::create_directories(dir / sub);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("CORVANE_CONFIG_DIR", (dir / "config").c_str(), 1);
    setenv("CORVANE_DATA_DIR", (dir / "data").c_str(), 1);

    std::string error;
    netlab::LabOptions options = netlab::LabOptions::lan(1);
    options.prefix = netlab::Lab::unique_prefix() + "lt";
    auto lab = netlab::Lab::up(options, &error);
    ASSERT_TRUE(lab) << error;
    const std::string log = (dir / "devsim.log").string();
    const std::string clip = test_support::h264_clip({});
    auto camera =
        lab->spawn("dev1",
                   {bin_dir() + "/devsim", "--no-ctp", "--discovery", "--discovery-ip",
                    lab->value("DEV1_IP"), "--p2p", "--serial", kSerial, "--password", kPassword,
                    "--p2p-clip", clip, "--p2p-playback", clip, "--p2p-recordings", "4"},
                   log);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(test_support::wait_until(
        [&] { return test_support::read_text(log).find("p2p port") != std::string::npos; }, 20000))
        << test_support::read_text(log);
    test_support::ThreadInNamespace inside(lab->netns("client"));
    ASSERT_TRUE(inside.entered());

    ASSERT_NE(dlopen((bin_dir() + "/../lib/" + c.module).c_str(), RTLD_NOW | RTLD_LOCAL), nullptr)
        << dlerror();
    am::ClassRegistry& registry = am::ClassRegistry::process();
    // Whatever modal dialog a member shows is closed again.
    const test_support::ModalDialogCloser closer;
    Handles handles;
    ArgumentPools pools;
    c.pools(pools);
    pools.handles = &handles;
    int rounds_that_reached_the_end = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Inside a window of the host's, as a page holds it.
        auto window = std::make_unique<QWidget>();
        window->resize(640, 480);
        std::unique_ptr<am::Dispatch> control = registry.create(c.prog_id);
        ASSERT_NE(control, nullptr);
        QWidget& widget = *control->widget();
        widget.setParent(window.get());
        widget.setGeometry(0, 0, 640, 480);
        window->show();
        c.ready(*control, round);

        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                MemberScript script(*control, static_cast<uint32_t>(round * 100 + t), pools);
                for (int i = 0; i < kCallsPerThread; ++i) {
                    if (t == 0 && i % 5 == 0)
                        c.show_camera(*control, static_cast<int32_t>(script.Pick(4)), handles);
                    script.CallOne();
                }
                ++finished;
            });
        }
        const bool done = test_support::RunEventsUntil([&] { return finished.load() == kThreads; },
                                                       kRoundDeadlineMs);
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_TRUE(done);

        // The round's end: the camera in pane 0, clicked until a pane has
        // the window's focus; the keyboard then goes to another window (the
        // player's, another program's), and the view goes full screen.
        QWidget elsewhere;
        elsewhere.resize(200, 100);
        std::atomic<bool> focused{false};
        std::atomic<bool> away{false};
        std::atomic<bool> ended{false};
        std::thread last([&] {
            c.make_panes(*control);
            c.show_camera(*control, 0, handles);
            for (int i = 0; i < kClicks && !focused.load(); ++i) {
                am::call(*control, c.capture_index, int32_t{0});
                std::this_thread::sleep_for(kClickPause);
            }
            for (int i = 0; i < kClicks && focused.load() && !away.load(); ++i)
                std::this_thread::sleep_for(kClickPause);
            c.full_screen(*control);
            ended = true;
        });
        const bool last_done = test_support::RunEventsUntil(
            [&] {
                if (!focused && PaneHasFocus(*window, widget)) {
                    focused = true;
                    elsewhere.show();
                    elsewhere.activateWindow();
                }
                if (focused && QApplication::activeWindow() == &elsewhere) away = true;
                return ended.load();
            },
            kRoundDeadlineMs);
        last.join();
        ASSERT_TRUE(last_done);
        if (focused && away) ++rounds_that_reached_the_end;

        // The pictures on their way land, then the control goes.
        QCoreApplication::processEvents();
        control.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(DanglingFocus(), std::vector<std::string>());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // A pane had the focus and the keyboard went elsewhere before the full
    // screen: what the rounds are about happened.
    EXPECT_GT(rounds_that_reached_the_end, 0);
}

INSTANTIATE_TEST_SUITE_P(Controls, DestroyedAfterCalls, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
