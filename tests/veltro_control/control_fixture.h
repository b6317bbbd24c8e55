// A video control in a test: its folders (config, data, home, resources) in
// a fresh temporary folder, message boxes recorded instead of shown, the
// folder dialog answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/notify.h"
#include "tests/support/files.h"
#include "veltro/control/veltro_ctrl.h"

namespace veltro_control_test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class ControlFolders : public ::testing::Test {
protected:
    test_support::TempDir root_;
    ScopedEnv home_{"HOME", (root_ / "home").string()};
    ScopedEnv config_{"CORVANE_CONFIG_DIR", (root_ / "config").string()};
    ScopedEnv data_{"CORVANE_DATA_DIR", (root_ / "data").string()};
    ScopedEnv resources_{"CORVANE_RESOURCE_DIR", (root_ / "resources").string()};
    platform::ui::RecordingNotifier notices_;
    platform::ui::ScopedNotifier notifier_scope_{notices_};

    void SetUp() override {
        std::filesystem::create_directories(root_ / "home");
        std::filesystem::create_directories(root_ / "resources");
    }

    std::filesystem::path home() const { return root_ / "home"; }
};

class ControlTest : public ControlFolders {
protected:
    void SetUp() override {
        ControlFolders::SetUp();
        control_ = std::make_unique<veltro::control::CVeltroCtrl>();
        control_->resize(640, 480);
    }
    void TearDown() override {
        control_.reset();
        veltro::control::CVeltroCtrl::SetFolderPicker(nullptr);
    }

    veltro::control::CVeltroCtrl& control() { return *control_; }

    std::unique_ptr<veltro::control::CVeltroCtrl> control_;
};

}  // namespace veltro_control_test
