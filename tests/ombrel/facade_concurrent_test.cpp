// Several threads calling random members of the facade over the real video
// control, a camera streaming to it, then the facade destroyed, round after
// round, each thread from a seed of its own. Under the address sanitizer a
// widget touched off the GUI thread or a call that lands on an object
// already gone shows up here. Everything runs in a network namespace of the
// test's own: the members reach for devices and servers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ombrel/ombrel.h"
#include "platform/automation/automation.h"
#include "tests/ombrel/member_script.h"
#include "tests/support/files.h"
#include "tests/support/gui_events.h"
#include "tests/support/h264_clips.h"
#include "tests/support/network_lab.h"
#include "tests/support/thread_in_namespace.h"
#include "tests/support/wait.h"

namespace {

namespace am = platform::automation;

constexpr int kRounds = 4;
constexpr int kThreads = 4;
constexpr int kCallsPerThread = 30;
// Bounds a round that hangs; a round takes seconds.
constexpr uint32_t kRoundDeadlineMs = 300000;
constexpr const char* kSerial = "FC0000000001";
constexpr const char* kLink = "LocalFC0000000001";
constexpr const char* kPassword = "devpass";

std::string bin_dir() {
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return bin ? bin : ".";
}

// Points the facade at the camera and plays it in `pane`.
void play_the_camera(am::Dispatch& facade, int32_t pane) {
    am::put(facade, ombrel::kUrl, std::string(kLink));
    am::put(facade, ombrel::kUser, std::string("admin"));
    am::put(facade, ombrel::kPwd, std::string(kPassword));
    am::put(facade, ombrel::kChannel, int32_t{0});
    am::call(facade, ombrel::kShowIndex, pane);
    am::call(facade, ombrel::kPlay);
}

TEST(FacadeConcurrentCalls, DestroyedAfterThreadsCalledItsMembers) {
    REQUIRE_NETWORK_LAB();
    std::string error;
    netlab::LabOptions options = netlab::LabOptions::lan(1);
    options.prefix = netlab::Lab::unique_prefix() + "fc";
    auto lab = netlab::Lab::up(options, &error);
    ASSERT_TRUE(lab) << error;
    test_support::TempDir dir;
    const std::string log = (dir / "devsim.log").string();
    auto camera = lab->spawn("dev1",
                             {bin_dir() + "/devsim", "--no-ctp", "--discovery", "--discovery-ip",
                              lab->value("DEV1_IP"), "--p2p", "--serial", kSerial, "--password",
                              kPassword, "--p2p-clip", test_support::h264_clip({})},
                             log);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(test_support::wait_until(
        [&] { return test_support::read_text(log).find("p2p port") != std::string::npos; }, 20000))
        << test_support::read_text(log);
    test_support::ThreadInNamespace inside(lab->netns("client"));
    ASSERT_TRUE(inside.entered());

    ASSERT_NE(dlopen((bin_dir() + "/../lib/libombrel.so").c_str(), RTLD_NOW | RTLD_LOCAL), nullptr)
        << dlerror();
    am::ClassRegistry& registry = am::ClassRegistry::process();
    // Whatever modal dialog a member shows is closed again.
    const test_support::ModalDialogCloser closer;
    ombrel_test::ArgumentPools pools;
    pools.numbers = {-1, 0, 1, 2, 4, 9, 16, 100, 107, 0x40000001};
    pools.texts = {"",          kLink,       kLink,
                   "admin",     kPassword,   "LocalDEVB",
                   "RelayDEVC", "127.0.0.1", "/nonexistent/x.mp4"};
    // Modes 2 and -1 start the picture server.
    pools.numbers_of[ombrel::kSetInit] = {
        0, 1, 2, -1, ombrel::kSetInitFullScreen, ombrel::kSetInitExitScreen};
    // The camera keeps its password, so that later calls still reach it.
    pools.skipped = {ombrel::kModifyAdminPwd, ombrel::kModifyPwd};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::unique_ptr<am::Dispatch> facade = registry.create(ombrel::kProgId);
        ASSERT_NE(facade, nullptr);
        facade->widget()->resize(640, 480);
        facade->widget()->show();
        // Half the rounds start with a video control; in the others a
        // script's SetInit makes it, from its own thread.
        if (round % 2 == 0) am::call(*facade, ombrel::kSetInit, int32_t{0});

        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ombrel_test::MemberScript script(*facade, static_cast<uint32_t>(round * 100 + t),
                                                 pools);
                for (int i = 0; i < kCallsPerThread; ++i) {
                    if (t == 0 && i % 5 == 0)
                        play_the_camera(*facade, static_cast<int32_t>(script.Pick(4)));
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
        facade.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
