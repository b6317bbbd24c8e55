// Several threads calling random members of the facade over the real video
// control, a camera streaming to it, then the facade destroyed, round after
// round, each thread from a seed of its own. Under the address sanitizer a
// widget touched off the GUI thread or a call that lands on an object
// already gone shows up here. Everything runs in a network namespace of the
// test's own: the members reach for devices and servers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ombrel/ombrel.h"
#include "platform/automation/automation.h"
#include "tests/support/files.h"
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

// One thread's script: members and arguments drawn from its seed.
class Script {
public:
    Script(am::Dispatch& facade, uint32_t seed) : facade_(facade), random_(seed) {}

    void CallOne() {
        const std::span<const am::Member> members = facade_.members();
        const am::Member& m = members[Pick(members.size())];
        // The camera keeps its password, so that later calls still reach it.
        if (m.dispid == ombrel::kModifyAdminPwd || m.dispid == ombrel::kModifyPwd) return;
        std::vector<am::Variant> args;
        for (const am::Type type : m.args)
            args.push_back(ArgumentOf(type, m.dispid));
        facade_.invoke(m.dispid, m.kind, am::Args(args));
    }

    // Points the facade at the camera and plays it in a pane.
    void PlayTheCamera() {
        am::put(facade_, ombrel::kUrl, std::string(kLink));
        am::put(facade_, ombrel::kUser, std::string("admin"));
        am::put(facade_, ombrel::kPwd, std::string(kPassword));
        am::put(facade_, ombrel::kChannel, int32_t{0});
        am::call(facade_, ombrel::kShowIndex, static_cast<int32_t>(Pick(4)));
        am::call(facade_, ombrel::kPlay);
    }

private:
    size_t Pick(size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random_);
    }

    am::Variant ArgumentOf(am::Type type, am::DispId dispid) {
        static const int32_t numbers[] = {-1, 0, 1, 2, 4, 9, 16, 100, 107, 0x40000001};
        static const char* const texts[] = {"",          kLink,       kLink,
                                            "admin",     kPassword,   "LocalDEVB",
                                            "RelayDEVC", "127.0.0.1", "/nonexistent/x.mp4"};
        switch (type) {
            case am::Type::I4:
                if (dispid == ombrel::kSetInit) {
                    // Modes 2 and -1 start the picture server.
                    static const int32_t modes[] = {
                        0, 1, 2, -1, ombrel::kSetInitFullScreen, ombrel::kSetInitExitScreen};
                    return modes[Pick(std::size(modes))];
                }
                return numbers[Pick(std::size(numbers))];
            case am::Type::UI4:
                return static_cast<uint32_t>(numbers[Pick(std::size(numbers))]);
            case am::Type::UI2:
                return static_cast<uint16_t>(Pick(2) == 0 ? 0 : 80);
            case am::Type::Bool:
                return Pick(2) == 0;
            case am::Type::String:
                return std::string(texts[Pick(std::size(texts))]);
            case am::Type::Bytes:
            case am::Type::Variant:
                return am::Bytes(Pick(2) == 0 ? 0 : 32, 0);
            default:
                return am::Variant();
        }
    }

    am::Dispatch& facade_;
    std::mt19937 random_;
};

// Runs the GUI thread's events until `done` holds.
bool serve_until(const std::function<bool()>& done) {
    return test_support::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        kRoundDeadlineMs);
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
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start();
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
                Script script(*facade, static_cast<uint32_t>(round * 100 + t));
                for (int i = 0; i < kCallsPerThread; ++i) {
                    if (t == 0 && i % 5 == 0) script.PlayTheCamera();
                    script.CallOne();
                }
                ++finished;
            });
        }
        const bool done = serve_until([&] { return finished.load() == kThreads; });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_TRUE(done);
        facade.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
