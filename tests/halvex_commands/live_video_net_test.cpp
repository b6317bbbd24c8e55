// The probe against the simulated device over a LAN link (the client side
// is not started: a LAN link needs none), each in its own
// network namespace: the frames that p2pctl pulls are the access units of
// the device's clip byte for byte, ffprobe reads them back, and device
// events reach the probe.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/halvex_commands/command_fixture.h"
#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/network_lab.h"
#include "tools/netlab/lab.h"

namespace halvex_test {
namespace {

constexpr const char* kSerial = "NETCAM000001";

std::string bin(const char* program) {
    return std::string(std::getenv("CORVANE_BIN_DIR")) + "/" + program;
}

class LanProbe : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NETWORK_LAB();
        clip_ = test_support::h264_clip({.frames = 50});
        std::string error;
        lab_ = netlab::Lab::up(netlab::LabOptions::lan(1), &error);
        ASSERT_TRUE(lab_) << error;
    }
    void TearDown() override {
        device_.reset();
        lab_.reset();
    }

    // devsim in dev1 with the clip, until it says that its P2P side is up.
    void start_device(const std::vector<std::string>& extra = {}) {
        const std::string log = (dir_ / "devsim.log").string();
        std::vector<std::string> argv = {bin("devsim"),
                                         "--no-ctp",
                                         "--serial",
                                         kSerial,
                                         "--discovery",
                                         "--discovery-ip",
                                         lab_->value("DEV1_IP"),
                                         "--p2p",
                                         "--p2p-clip",
                                         clip_};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::string error;
        device_ = lab_->spawn("dev1", argv, log, &error);
        ASSERT_TRUE(device_) << error;
        ASSERT_TRUE(wait_until(
            [&] { return test_support::read_text(log).find("p2p port") != std::string::npos; },
            20000))
            << test_support::read_text(log);
    }

    netlab::RunResult probe(const std::vector<std::string>& command) {
        std::vector<std::string> argv = {bin("p2pctl"), "--server",  lab_->value("LAN_GW"),
                                         "--no-upnp",   "--no-init", "run"};
        argv.push_back(std::string("Local") + kSerial);
        argv.insert(argv.end(), command.begin(), command.end());
        return lab_->run("client", argv, 60000);
    }

    test_support::TempDir dir_;
    std::string clip_;
    std::unique_ptr<netlab::Lab> lab_;
    std::unique_ptr<netlab::Process> device_;
};

TEST_F(LanProbe, PulledFramesAreTheClipsAccessUnits) {
    start_device();
    const std::string out = (dir_ / "pulled.264").string();
    const int count = 60;  // past the end of the clip, which loops
    const auto r = probe({"pull", std::to_string(count), "--out", out, "--audio"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("link LAN"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("summary frames 60 "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("key 3 "), std::string::npos) << r.output;

    const auto units = test_support::access_units(clip_);
    ASSERT_EQ(units.size(), 50u);
    std::string expected;
    for (int i = 0; i < count; ++i)
        expected.append(units[i % 50].begin(), units[i % 50].end());
    const std::string pulled = test_support::read_text(out);
    EXPECT_EQ(pulled.size(), expected.size());
    EXPECT_TRUE(pulled == expected) << "the pulled frames differ from the clip";
    // Each frame's size, as the probe printed it, is its unit's.
    for (int i = 0; i < count; i += 7) {
        const std::string line = "frame " + std::to_string(i) + " channel 0 kind h264 size " +
                                 std::to_string(units[i % 50].size()) + " info " +
                                 std::to_string(i * 40) + " ";
        EXPECT_NE(r.output.find(line), std::string::npos) << line;
    }

    const test_support::VideoProbe probe_out = test_support::probe_video(out);
    EXPECT_EQ(probe_out.codec_name, "h264") << probe_out.output;
    EXPECT_EQ(probe_out.frames, 60) << probe_out.output;
}

TEST_F(LanProbe, CommandsAndEventsOverTheLink) {
    start_device({"--p2p-events-every", "50"});
    auto r = probe({"events", "3", "20000"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The device goes on sending: one more may come before the probe stops
    // listening.
    const size_t count_at = r.output.rfind("events ");
    ASSERT_NE(count_at, std::string::npos) << r.output;
    EXPECT_GE(std::atoi(r.output.c_str() + count_at + 7), 3) << r.output;
    r = probe({"info"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find(std::string("#") + kSerial + "#"), std::string::npos)
        << r.output;
    r = probe({"playback", "50", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("summary frames 50 "), std::string::npos) << r.output;
}

}  // namespace
}  // namespace halvex_test
