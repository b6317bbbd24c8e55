// Diagnostic lines of the settings bridge name the device, never a password:
// a program of its own, with diagnostics on from its start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/veltro_settings/bridge_fixture.h"

namespace veltro_settings_test {
namespace {

// Diagnostics are read once per process: on before any test runs.
const bool kDebugOn = setenv("CORVANE_DEBUG", "1", 1) == 0;

constexpr const char* kSecret = "TopSecret1";

TEST_F(BridgeTest, DiagnosticsNeverCarryPasswords) {
    ASSERT_TRUE(kDebugOn);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bridge_->ConnectDevice("", "DS0000000001", 0, "admin", kSecret), 0u);
    connector_->fail_with = 2015;
    bridge_->ConnectDevice("", "DS0000000002", 0, "admin", kSecret);
    bridge_->ModifyAdminPwd("", "DS0000000003", 0, "admin", kSecret, kSecret);
    connector_->fail_with = 0;
    bridge_->ModifyAdminPwd("", "DS0000000004", 0, "admin", kSecret, "Other2");
    bridge_->ModifyAdminPwd("", "DS0000000005", 0, "admin", "a:b", kSecret);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("DS0000000001"), std::string::npos) << log;
    EXPECT_NE(log.find("DS0000000004"), std::string::npos) << log;
    EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
    EXPECT_EQ(log.find("Other2"), std::string::npos) << log;
}

}  // namespace
}  // namespace veltro_settings_test
