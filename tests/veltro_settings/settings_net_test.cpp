// The settings connection through the control's P2P device objects, against
// devsim in its own network namespace over a LAN link: ConnectDevice opens
// it, the members read and write the device's settings over it, and a failed
// ConnectDevice leaves no settings connection behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/p2precords/record_fields.h"
#include "tests/support/files.h"
#include "tests/support/network_lab.h"
#include "tests/support/wait.h"
#include "tests/veltro_settings/bridge_fixture.h"
#include "tools/netlab/lab.h"
#include "veltro/settings/p2p_settings_connector.h"
#include "veltro/settings/settings_bridge.h"

namespace veltro_settings_test {
namespace {

using veltro::settings::SettingsBridge;

// Given to devsim at start and used again after the prefix "Local" in the connect id, so both
// sides name the same device.
constexpr const char* kSerial = "SETCAM000001";

// CORVANE_BIN_DIR must be set in the environment before the tests run, as its value goes straight
// into the path.
std::string bin(const char* program) {
    return std::string(std::getenv("CORVANE_BIN_DIR")) + "/" + program;
}

// Owns a lab with one simulated device and a bridge with the P2P connector. The temporary folders
// are members of the fixture, so they outlast the bridge, device and lab that TearDown releases.
class SettingsNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NETWORK_LAB();
        setenv("CORVANE_CONFIG_DIR", config_.path().c_str(), 1);
        std::string error;
        lab_ = netlab::Lab::up(netlab::LabOptions::lan(1), &error);
        ASSERT_TRUE(lab_) << error;
        const std::string log = (dir_ / "devsim.log").string();
        device_ = lab_->spawn("dev1",
                              {bin("devsim"), "--no-ctp", "--serial", kSerial, "--discovery",
                               "--discovery-ip", lab_->value("DEV1_IP"), "--p2p"},
                              log, &error);
        ASSERT_TRUE(device_) << error;
        // A started process is not yet a listening one. The tests go on only once the log holds
        // "p2p port"; without this wait the first connect could come too early. On a timeout the
        // log becomes the failure message.
        ASSERT_TRUE(test_support::wait_until(
            [&] { return test_support::read_text(log).find("p2p port") != std::string::npos; },
            20000))
            << test_support::read_text(log);
        veltro::settings::SettingsBridgeOptions options;
        options.connector = std::make_shared<veltro::settings::P2pSettingsConnector>();
        options.exchange_dir = exchange_.path();
        bridge_ = std::make_unique<SettingsBridge>(std::move(options));
    }
    // Releases in the reverse order of SetUp: the bridge drops its connection while the device
    // still runs, and the device stops before its network goes away. If SetUp stopped early, the
    // pointers not yet set are null and reset() does nothing.
    void TearDown() override {
        bridge_.reset();
        device_.reset();
        lab_.reset();
    }

    // ConnectDevice from inside the client's namespace (the link's sockets
    // stay there; the members run on this thread afterwards).
    uint32_t connect_device(const std::string& id) {
        // Filled in by the lambda through its reference. If the namespace call fails, this stays
        // 0, but the EXPECT below has already marked the test as failed.
        uint32_t result = 0;
        std::string error;
        EXPECT_TRUE(netlab::run_in_netns(
            lab_->netns("client"),
            [&] { result = bridge_->ConnectDevice("", id, 0, "admin", "admin"); }, &error))
            << error;
        return result;
    }

    test_support::TempDir config_;
    test_support::TempDir exchange_;
    test_support::TempDir dir_;
    std::unique_ptr<netlab::Lab> lab_;
    std::unique_ptr<netlab::Process> device_;
    std::unique_ptr<SettingsBridge> bridge_;
};

TEST_F(SettingsNetTest, SettingsOverALanLink) {
    ASSERT_EQ(connect_device(std::string("Local") + kSerial), 0u);
    KVNetInfo net{};
    net.IpType = 1;
    put_text(net.cIp, "192.168.1.10");
    net.chttpPort = 80;
    // Writes settings and then reads them back over the same connection, so the address found in
    // the exchange file below has gone to the device and returned.
    EXPECT_EQ(bridge_->SetKVNetInfo(p2precords::encode(net)), 0);
    ASSERT_EQ(bridge_->GetKVNetInfo(), ".\\KVNetInfo.xin");
    const std::string text = test_support::read_text(exchange_.path() / "KVNetInfo.xin");
    EXPECT_NE(text.find("cIp=192.168.1.10\r\n"), std::string::npos) << text;
    EXPECT_NE(bridge_->GetVideoParam("", "", "", ""), "1");
    EXPECT_EQ(bridge_->GetSDRecordInf(0).result, 0);
    // The getter leaves its exchange file in the folder first, so the setter, which is passed only
    // a number, has a file to read.
    EXPECT_EQ(bridge_->GetMotionDetection(), ".\\KVMotionDetection.xin");
    EXPECT_EQ(bridge_->SetMotionDetection(0), 0);
}

TEST_F(SettingsNetTest, FailedConnectLeavesNoSettingsConnection) {
    // This first connect has to succeed: the test is about a failed ConnectDevice removing a
    // connection that was already open, and without one the checks below would prove little.
    ASSERT_EQ(connect_device(std::string("Local") + kSerial), 0u);
    // The lab runs a single device with another serial, so this id finds nobody.
    const uint32_t failed = connect_device("LocalNOSUCHCAM01");
    EXPECT_NE(failed, 0u);
    EXPECT_FALSE(bridge_->HasSettingsConnection());
    // Without a connection a setter reports 1 and a getter returns an empty path.
    EXPECT_EQ(bridge_->SetOSDInfo(std::vector<uint8_t>(64)), 1);
    EXPECT_EQ(bridge_->GetKVNetInfo(), "");
}

TEST_F(SettingsNetTest, PasswordChangeOverATemporaryLink) {
    // Starts at 1, so the check for 0 can pass only if the lambda ran and ModifyAdminPwd returned
    // 0.
    uint32_t result = 1;
    std::string error;
    ASSERT_TRUE(netlab::run_in_netns(
        lab_->netns("client"),
        [&] {
            result = bridge_->ModifyAdminPwd("", std::string("Local") + kSerial, 0, "admin",
                                             "admin", "fresh-pass");
        },
        &error))
        << error;
    EXPECT_EQ(result, 0u);
    // ConnectDevice is not called in this test, so a settings connection here could only be one
    // that the password change left behind.
    EXPECT_FALSE(bridge_->HasSettingsConnection());
}

}  // namespace
}  // namespace veltro_settings_test
