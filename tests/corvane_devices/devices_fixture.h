// What the device list's tests share: data and config folders of their own,
// the login values, a notifier that keeps every message box, and a wait that
// runs the event loop.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <memory>

#include "corvane/account/device_tables.h"
#include "corvane/account/storage_replies.h"
#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "platform/ui/notify.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"

namespace devices_test {

// How long a wait sleeps between its rounds of events.
inline constexpr unsigned long kWaitRoundSleepMs = 2;

// Serves the GUI thread's events until `done` holds; false at a limit that
// only a state that never comes reaches (a busy machine can hold a worker
// or a peer for seconds). It sleeps between its rounds, leaving the
// processors to the work it waits for.
inline bool WaitFor(const std::function<bool()>& done,
                    int timeout_ms = test_support::kQtWaitLimitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout_ms) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(kWaitRoundSleepMs);
    }
    return true;
}

class DevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::make_unique<test_support::TempDir>();
        ::setenv("CORVANE_DATA_DIR", (dir_->path() / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_->path() / "config").c_str(), 1);
        std::filesystem::create_directories(dir_->path() / "data");
        std::filesystem::create_directories(dir_->path() / "config");
        previous_ = platform::ui::set_notifier(&notices_);
        corvane::app::g_cloudLogin = 1;
        corvane::app::g_cloudOnline = 1;
        corvane::app::g_demoAccount = 0;
        corvane::app::g_accountUser = "u";
        // A list that did not come is asked for again: from the test's
        // own loopback, never the machine's network.
        corvane::app::g_accountUrl.clear();
        corvane::config::ClientSettings settings = corvane::config::ClientSettings::defaults();
        settings.lan_broadcast = "127.0.0.1";
        corvane::config::set_settings(settings);
        corvane::account::g_remoteInfos.set_count(-1);
        corvane::account::g_lanRemoteInfos.set_count(-1);
        corvane::account::g_storageStates.set_count(-1);
    }
    void TearDown() override {
        // An asking of the storage replies ends with its test.
        if (auto* replies = corvane::account::StorageReplies::instance()) replies->Stop();
        platform::ui::set_notifier(previous_);
        corvane::config::set_settings(corvane::config::ClientSettings::defaults());
    }

    std::filesystem::path Data(const std::string& name) const {
        return dir_->path() / "data" / name;
    }

    platform::ui::RecordingNotifier notices_;

private:
    std::unique_ptr<test_support::TempDir> dir_;
    platform::ui::Notifier* previous_ = nullptr;
};

}  // namespace devices_test
