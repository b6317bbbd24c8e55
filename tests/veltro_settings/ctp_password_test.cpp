// The password change over CTP, against a CTP device on loopback: the
// superuser's password is set with the add-user command after the caller's
// login, and the temporary connection is gone afterwards.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/zandor_config/fake_ctp_device.h"
#include "veltro/settings/settings_bridge.h"
#include "zandor/zandor.h"

namespace veltro_settings_test {
namespace {

using veltro::settings::SettingsBridge;

class CtpPasswordTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CORVANE_CONFIG_DIR", config_.path().c_str(), 1);
        ZK_InitNetLib();
    }
    void TearDown() override { ZK_UninitNetLib(); }

    test_support::TempDir config_;
    SettingsBridge bridge_{veltro::settings::SettingsBridgeOptions{}};
};

TEST_F(CtpPasswordTest, SetsTheSuperusersPassword) {
    zandor::testing::FakeCtpDevice device;
    EXPECT_EQ(bridge_.ModifyAdminPwd("", "127.0.0.1", device.port(), "admin", "old", "new1"), 0u);
    const auto seen = device.last();
    EXPECT_EQ(seen.name, "cfgusr");
    EXPECT_EQ(seen.body, "-add admin:new1:1\r\n\r\n");
}

TEST_F(CtpPasswordTest, DeviceRefusalIsReturned) {
    zandor::testing::FakeCtpDevice device;
    device.set_reply("cfgusr", "CTP/1.0 403 Forbidden\r\n\r\n");
    const uint32_t result =
        bridge_.ModifyAdminPwd("", "127.0.0.1", device.port(), "admin", "old", "new1");
    EXPECT_NE(result, 0u);
}

TEST_F(CtpPasswordTest, NoLoginReturnsOne) {
    // Nothing listens on this port of loopback.
    EXPECT_EQ(bridge_.ModifyAdminPwd("", "127.0.0.1", 1, "admin", "old", "new1"), 1u);
}

}  // namespace
}  // namespace veltro_settings_test
