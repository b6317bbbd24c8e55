// A settings bridge on a fake device, with its exchange folder and the
// user's config folder (protection key, registry) in temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/files.h"
#include "tests/veltro_settings/fake_device.h"
#include "veltro/settings/settings_bridge.h"

namespace veltro_settings_test {

// Copies a text into a fixed field (the rest stays zero).
template <size_t N>
void put_text(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N);
}

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() {
        setenv("CORVANE_CONFIG_DIR", config_.path().c_str(), 1);
        setenv("CORVANE_DATA_DIR", exchange_.path().c_str(), 1);
        connector_ = std::make_shared<FakeConnector>(device_);
        veltro::settings::SettingsBridgeOptions options;
        options.connector = connector_;
        options.exchange_dir = exchange_.path();
        options.motion_areas = [this] { return motion_areas_; };
        bridge_ = std::make_unique<veltro::settings::SettingsBridge>(std::move(options));
    }

    // Opens the settings connection to the fake device.
    void connect() { ASSERT_EQ(bridge_->ConnectDevice("", "DS0000000001", 0, "admin", "pw"), 0u); }

    std::filesystem::path exchange_file(std::string_view name) const {
        return exchange_.path() / std::string(name);
    }
    std::string read_exchange(std::string_view name) const {
        return test_support::read_text(exchange_file(name));
    }

    test_support::TempDir config_;
    test_support::TempDir exchange_;
    std::shared_ptr<FakeDevice> device_ = std::make_shared<FakeDevice>();
    std::shared_ptr<FakeConnector> connector_;
    std::vector<veltro::settings::MotionArea> motion_areas_;
    std::unique_ptr<veltro::settings::SettingsBridge> bridge_;
};

}  // namespace veltro_settings_test
