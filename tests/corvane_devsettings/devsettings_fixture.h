// What the settings tests share: data and config folders of their own, the
// English language file, a notifier that keeps every message box, a device
// table of two devices, a scripted facade, and a container opened over it.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <memory>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/devsettings/device_settings_dialog.h"
#include "corvane/devsettings/open_device_settings.h"
#include "corvane/devsettings/settings_state.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "corvane/live/facade_control.h"
#include "platform/ui/notify.h"
#include "tests/corvane_devsettings/scripted_facade.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"

namespace devsettings_test {

namespace ds = corvane::devsettings;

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
        // A closed container deletes itself later; outside an event loop
        // that needs asking for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(kWaitRoundSleepMs);
    }
    return true;
}

inline std::filesystem::path SourceDir() {
    const char* dir = std::getenv("CORVANE_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(CORVANE_TEST_SOURCE_DIR);
}

inline const char* kNetFileA =
    "[KVNetInfo]\r\nIpType=0\r\nDnsType=2\r\ncIp=192.168.1.10\r\ncNetMask=255.255.255.0\r\n"
    "cGateway=192.168.1.1\r\ncMDns=8.8.8.8\r\ncSDns=8.8.4.4\r\nchttpPort=8080\r\n";
inline const char* kTimeFile =
    "[nowTime]\r\nyear=2014\r\nmon=5\r\nmday=6\r\nhour=9\r\nmin=3\r\nsec=7\r\ndummy=0\r\n"
    "[SetTime]\r\nyear=2014\r\nmon=5\r\nmday=6\r\nhour=9\r\nmin=3\r\nsec=7\r\ndummy=0\r\n"
    "[KVTimeInfo]\r\nnowTime=1000\r\nSetTime=1000\r\ntimeMode=4\r\ntimeArea=57\r\n"
    "server=pool.ntp.org\r\nInterval=24\r\ngmtInf=GMT+08:00\r\n";
inline const char* kBaseInfo =
    "#kv_id12#Version-2.0#usr#ABC123#00:11:22:33:44:55#Cam1#V1.0#0#33#100#40000";

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        corvane::account::g_remoteInfos.set_count(-1);
        dir_ = std::make_unique<test_support::TempDir>();
        for (const char* f : {"data", "config"})
            std::filesystem::create_directories(dir_->path() / f);
        ::setenv("CORVANE_DATA_DIR", (dir_->path() / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_->path() / "config").c_str(), 1);
        ::setenv("CORVANE_RESOURCE_DIR", (SourceDir() / "resources").c_str(), 1);
        corvane::lang::SetSkinDir(corvane::lang::kEnglishSkinDir);
        corvane::lang::SetLanguageFile(SourceDir() / "resources/Language/SimpEnglish.lang");
        previous_ = platform::ui::set_notifier(&notices_);
        corvane::app::g_cloudLogin = 1;
        corvane::app::g_cloudOnline = 1;
        corvane::app::g_demoAccount = 0;
        corvane::app::g_accountUser = corvane::app::g_accountUser2 = "user1";
        ds::g_timeReadPending = 1;
        ds::g_netReadPending = 1;
        auto& table = corvane::account::g_remoteInfos;
        table.set_count(2);
        for (int32_t i = 0; i < 2; ++i) {
            corvane::account::RemoteInfo& r = *table.at(i);
            r = corvane::account::RemoteInfo();
            r.SN = i == 0 ? "SNA0001" : "SNB0002";
            r.RemoteID = i == 0 ? "1001" : "1002";
            r.RemoteName = i == 0 ? "front door" : "garden";
            r.ViewUser = "admin";
            r.ViewUserPwd = i == 0 ? "pa" : "pb";
            r.Server = "rv.example";
            r.Kind = corvane::account::kKindOnLan;
            r.State = 1;
            r.ChannelCount = 1;
        }
        auto fake = std::make_unique<ScriptedFacade>();
        facade_ = fake.get();
        control_ = std::make_unique<corvane::live::FacadeControl>(std::move(fake));
    }
    void TearDown() override {
        // Every container ends before the facade does.
        for (auto& d : opened_)
            if (d) d->done(0);
        facade_->hold(false);
        EXPECT_TRUE(WaitFor([&] {
            for (auto& d : opened_)
                if (d) return false;
            return true;
        }));
        control_.reset();
        platform::ui::set_notifier(previous_);
        corvane::lang::SetLanguageFile({});
        corvane::account::g_remoteInfos.set_count(-1);
        corvane::app::g_demoAccount = 0;
    }

    ds::DeviceSettingsOptions Options() {
        ds::DeviceSettingsOptions o;
        corvane::live::FacadeControl* control = control_.get();
        o.facade = [control] { return control; };
        o.connect.retry_ms = 20;
        o.fetch_retry_ms = 5;
        o.reap_poll_ms = 5;
        return o;
    }
    // The container for a record, opened as the device list opens it.
    ds::DeviceSettingsDialog* Open(int32_t record) {
        ds::DeviceSettingsDialog* d = ds::OpenDeviceSettings(nullptr, record, Options());
        opened_.emplace_back(d);
        return d;
    }
    // Opened and connected.
    ds::DeviceSettingsDialog* OpenConnected(int32_t record) {
        ds::DeviceSettingsDialog* d = Open(record);
        EXPECT_TRUE(WaitFor([&] { return d->connected(); }));
        return d;
    }
    std::string LastNotice() const { return notices_.last().text; }
    static std::string Text(std::string_view key) { return corvane::lang::GetLangTextUtf8(key); }
    std::filesystem::path Data(const std::string& name) const {
        return dir_->path() / "data" / name;
    }

    platform::ui::RecordingNotifier notices_;
    ScriptedFacade* facade_ = nullptr;
    std::unique_ptr<corvane::live::FacadeControl> control_;
    std::vector<QPointer<ds::DeviceSettingsDialog>> opened_;

private:
    std::unique_ptr<test_support::TempDir> dir_;
    platform::ui::Notifier* previous_ = nullptr;
};

}  // namespace devsettings_test
