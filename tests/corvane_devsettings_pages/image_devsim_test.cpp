// The image page over the real facade (loaded by its ProgID) and a devsim
// device on a LAN in network namespaces: letting go of the sliders stores
// the colours in the device, as the device's own answer shows.
#include "corvane/controls/bitmap_slider.h"
#include "corvane/devsettings/image_settings_page.h"
#include "corvane/live/live_panel.h"
#include "tests/corvane_devsettings_pages/page_fixture.h"
#include "tests/support/h264_clips.h"
#include "tests/support/network_lab.h"
#include "tests/support/thread_in_namespace.h"

namespace pages_test {
namespace {

// Takes the image page's slider values all the way to a device process and back. The test makes a
// video clip, starts the lab and the devsim process that serves the clip, enters the client's
// namespace, and then builds the live panel and connects it. The page sits on a context that gets
// its facade from this panel, not from the fixture's fake. Once the four colours are released in
// turn, they are read back through the same panel. Context and panel live in an inner block, so
// they are gone before the client object is.
constexpr const char* kSerial = "IMG000000001";
constexpr const char* kPassword = "image-pw";

// Falls back to the current directory: without CORVANE_BIN_DIR, Bin("devsim") gives "./devsim".
std::string Bin(const std::string& name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

class ImageDevsim : public PageTest {};

TEST_F(ImageDevsim, SliderEndsStoreTheColoursInTheDevice) {
    REQUIRE_NETWORK_LAB();
    test_support::ClipOptions clip_options;
    clip_options.width = 320;
    clip_options.height = 240;
    clip_options.frames = 250;
    const std::string clip = test_support::h264_clip(clip_options);
    ASSERT_FALSE(clip.empty());

    std::string error;
    netlab::LabOptions options = netlab::LabOptions::lan(1);
    options.prefix = netlab::Lab::unique_prefix() + "im";
    auto lab = netlab::Lab::up(options, &error);
    ASSERT_TRUE(lab) << error;
    const std::string log = (dir_ / "devsim.log").string();
    auto dev = lab->spawn(
        "dev1",
        {Bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip", lab->value("DEV1_IP"), "--p2p",
         "--serial", kSerial, "--password", kPassword, "--p2p-clip", clip},
        log);
    ASSERT_TRUE(dev);
    ASSERT_TRUE(WaitFor(
        [&] {
            // The log may not exist yet, so that is checked before reading it. The "p2p port" line
            // is the sign that the device can be connected to.
            return std::filesystem::exists(log) &&
                   test_support::read_text(log).find("p2p port") != std::string::npos;
        },
        15000));

    // Entered before the panel is built: on Linux a new thread starts in the network namespace of
    // the thread that creates it, so threads started from here on are on the client's side.
    test_support::ThreadInNamespace client(lab->netns("client"));
    ASSERT_TRUE(client.entered());
    {
        corvane::live::LivePanel panel(nullptr);
        ASSERT_TRUE(panel.facade()) << panel.error();
        const corvane::live::FacadeTarget target{std::string("Local") + kSerial, 0, "admin",
                                                 kPassword};
        // -1 means no answer yet, and 0 is the result asserted below. Atomic, because the posted
        // work may run on another thread than the wait.
        std::atomic<int32_t> connected{-1};
        ASSERT_TRUE(panel.Post([&](corvane::live::FacadeControl::Session& s) {
            s.Target(target);
            s.SetChannel(0);
            s.ShowIndex(0);
            s.Play();
            connected = s.ConnectDevice();
        }));
        ASSERT_TRUE(WaitFor([&] { return connected.load() != -1; }, 30000));
        ASSERT_EQ(connected.load(), 0) << test_support::read_text(log);

        ds::SettingsContext context(host_.get(), *ds::SettingsDeviceOf(0),
                                    [&] { return panel.facade(); });
        auto* page = new ds::ImageSettingsPage(context, host_.get());
        // Four different values, so that a colour sent to the wrong setter would show in the
        // readback. Hue gets 99, the end of its slider.
        const std::pair<ds::Colour, int> moves[] = {{ds::Colour::kBrightness, 70},
                                                    {ds::Colour::kContrast, 20},
                                                    {ds::Colour::kSaturation, 90},
                                                    {ds::Colour::kHue, 99}};
        for (const auto& [colour, position] : moves) {
            bool done = false, sent = false;
            auto c = QObject::connect(page, &ds::ImageSettingsPage::ColourDone, [&](int, bool s) {
                sent = s;
                done = true;
            });
            // The slider is moved and the release handler called directly, with no mouse events in
            // between.
            page->slider(colour)->SetPos(position);
            page->OnColourReleased(colour, position);
            ASSERT_TRUE(WaitFor([&] { return done; }, 20000));
            // The lambda refers to variables of this loop pass, so it must not stay connected into
            // the next one.
            QObject::disconnect(c);
            EXPECT_TRUE(sent) << "the pane shows video";
        }
        // The device's answer: one byte per colour.
        int32_t bright = -1, contrast = -1, saturation = -1, hue = -1;
        std::atomic<bool> read{false};
        ASSERT_TRUE(panel.Post([&](corvane::live::FacadeControl::Session& s) {
            contrast = s.GetContrast();
            bright = s.GetBright();
            saturation = s.GetSaturation();
            hue = s.GetHue();
            // Stored last: whoever sees this atomic as true also sees the four plain values
            // written before it.
            read = true;
        }));
        ASSERT_TRUE(WaitFor([&] { return read.load(); }, 20000));
        EXPECT_EQ(bright, 70);
        EXPECT_EQ(contrast, 20);
        EXPECT_EQ(saturation, 90);
        EXPECT_EQ(hue, 99);
        // Closed before the sessions are stopped, since the context reaches its facade through the
        // panel.
        context.Close();
        bool stopped = false;
        panel.StopAllSessions([&] { stopped = true; });
        EXPECT_TRUE(WaitFor([&] { return stopped; }, 5000));
    }
}

}  // namespace
}  // namespace pages_test
