// The live panel hosting the real facade (loaded by its ProgID) shows the
// picture of a devsim device on a LAN in network namespaces, opened through
// the wrapper as the device list opens a device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "corvane/live/live_panel.h"
#include "tests/corvane_live/devsim_lab.h"
#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/lit_share.h"
#include "tests/support/network_lab.h"
#include "tests/support/qt_waits.h"
#include "tests/support/thread_in_namespace.h"
#include "tests/support/wait.h"

namespace {

// The simulated device and the session's target both take the serial and the password from here,
// so the two cannot drift apart.
constexpr const char* kSerial = "LIVE00000001";
constexpr const char* kPassword = "live-pw";

TEST(LiveFacade, ThePanelShowsTheLanDevicesPicture) {
    REQUIRE_NETWORK_LAB();
    test_support::TempDir dir;
    for (const char* folder : {"data", "config", "snap"})
        std::filesystem::create_directories(dir / folder);
    ::setenv("CORVANE_DATA_DIR", (dir / "data").c_str(), 1);
    ::setenv("CORVANE_CONFIG_DIR", (dir / "config").c_str(), 1);

    test_support::ClipOptions clip_options;
    clip_options.width = 640;
    clip_options.height = 360;
    clip_options.frames = 250;
    const std::string clip = test_support::h264_clip(clip_options);

    std::string error;
    netlab::LabOptions options = netlab::LabOptions::lan(1);
    options.prefix = netlab::Lab::unique_prefix() + "lf";
    auto lab = netlab::Lab::up(options, &error);
    ASSERT_TRUE(lab) << error;
    const std::string log = (dir / "devsim.log").string();
    auto dev = lab->spawn("dev1",
                          {live_test::bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
                           lab->value("DEV1_IP"), "--p2p", "--serial", kSerial, "--password",
                           kPassword, "--p2p-clip", clip},
                          log);
    ASSERT_TRUE(dev);
    // The session is opened only once the device has logged its port, so a slow start is not
    // mistaken for a failed connection.
    ASSERT_TRUE(live_test::wait_for_log(log, "p2p port")) << live_test::log_text(log);

    // Entered before the panel is made, so that what the panel opens belongs to the client's side
    // of the LAN. The inner block destroys the panel before this object goes.
    test_support::ThreadInNamespace client(lab->netns("client"));
    ASSERT_TRUE(client.entered());
    {
        corvane::live::LivePanel panel(nullptr);
        ASSERT_TRUE(panel.facade()) << panel.error();
        panel.resize(704, 576);
        panel.show();
        ASSERT_TRUE(test_support::WaitWindowExposed(&panel));
        // The starting point for the check below: under 1% lit now, so more than 20% later must
        // come from the picture. The bottom margin is left out of both measurements.
        EXPECT_LT(test_support::lit_share(panel.grab().toImage(), corvane::live::kWallBottomMargin),
                  0.01)
            << "the wall starts black";

        const std::string thumbnail = (dir / "snap" / "thumb.jpg").string();
        // Atomic because the posted work may run on another thread than the one waiting here.
        std::atomic<bool> played{false};
        // Post only hands the work over, and the lambda refers to locals of this test, hence the
        // wait below. The target, channel and capture path are set before Play, which uses them.
        ASSERT_TRUE(panel.Post([&](corvane::live::FacadeControl::Session& s) {
            s.Target({std::string("Local") + kSerial, 0, "admin", kPassword});
            s.SetChannel(0);
            s.SetCapturePath1(thumbnail);
            s.ShowIndex(0);
            s.Play();
            played = true;
        }));
        // Tells only that Play has returned, not that a picture is there. The wait keeps handling
        // events, so the panel can go on painting meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([&] { return played.load(); }, 20000));
        // Kept outside the lambda so that a failure reports the last share measured.
        double share = 0;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                share = test_support::lit_share(panel.grab().toImage(),
                                                corvane::live::kWallBottomMargin);
                return share > 0.2;
            },
            15000))
            << "lit share " << share << "\n"
            << live_test::log_text(log);

        bool stopped = false;
        // Stopping finishes later and reports through the callback, so the test waits for it while
        // the panel, the namespace and the device still exist.
        panel.StopAllSessions([&] { stopped = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return stopped; }, 5000));
    }
    ::unsetenv("CORVANE_DATA_DIR");
    ::unsetenv("CORVANE_CONFIG_DIR");
}

}  // namespace
