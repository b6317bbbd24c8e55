// The whole client in network namespaces: devsim devices on a LAN, the test's
// GUI thread in the client's namespace (so the real facade and video control
// the main window makes connect from there), the client's real resources,
// and what the tests of the open road share.
#pragma once

#include <QSignalSpy>
#include <QSize>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devices/local_list_worker.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "corvane/live/live_panel.h"
#include "corvane/live/live_state.h"
#include "corvane/shell/main/main_window.h"
#include "platform/base/ini.h"
#include "tests/corvane_shell/shell_fixture.h"
#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/lit_share.h"
#include "tests/support/network_lab.h"
#include "tests/support/thread_in_namespace.h"

namespace shell_test {

inline std::string BinPath(const std::string& name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

inline std::filesystem::path SourceDir() {
    const char* dir = std::getenv("CORVANE_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(".");
}

// The serial numbers of the cameras StartLocalClient starts, and the size of
// their pictures.
inline constexpr const char* kLanSerials[] = {"WIRE00000001", "WIRE00000002"};
inline constexpr QSize kCameraPicture(640, 360);

class ClientLab : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ::setenv("CORVANE_RESOURCE_DIR", (SourceDir() / "resources").c_str(), 1);
        corvane::lang::SetSkinDir(corvane::lang::kEnglishSkinDir);
        corvane::lang::SetLanguageFile(SourceDir() / "resources/Language/SimpEnglish.lang");
        // Written as the client's first start on an English system writes
        // it: the video control reads its language from there.
        platform::ini::IniFile(DataFile("user.xin"))
            .set("Lan", "type", std::to_string(corvane::lang::kLanTypeEnglish));
        corvane::account::g_remoteInfos.set_count(-1);
        corvane::account::g_lanRemoteInfos.set_count(-1);
        corvane::account::g_storageStates.set_count(-1);
        corvane::devices::g_selectedItem = -1;
        corvane::app::g_selectedDevice = -1;
    }
    void TearDown() override {
        client_.reset();
        devices_.clear();
        lab_.reset();
        corvane::account::g_remoteInfos.set_count(-1);
        corvane::account::g_lanRemoteInfos.set_count(-1);
        corvane::live::SetPaneLayout(0);
        corvane::lang::SetLanguageFile({});
        ::unsetenv("CORVANE_RESOURCE_DIR");
        ShellTest::TearDown();
    }

    // The lab; the LAN search and address datagrams go to `broadcast` in it.
    // False (with the failure reported) when it cannot be built.
    bool StartLab(const netlab::LabOptions& options, const std::string& broadcast) {
        std::string error;
        lab_ = netlab::Lab::up(options, &error);
        EXPECT_TRUE(lab_) << error;
        if (!lab_) return false;
        corvane::config::ClientSettings settings = corvane::config::settings();
        settings.lan_broadcast = broadcast.empty() ? lab_->value("LAN_BROADCAST") : broadcast;
        corvane::config::set_settings(settings);
        return true;
    }
    bool StartLan(int devices) { return StartLab(netlab::LabOptions::lan(devices), {}); }

    // A devsim P2P device on `host` found by the LAN search at `ip`, sending
    // `clip`. Its log is Log(host).
    bool StartLanDevice(const std::string& host, const std::string& ip, const std::string& serial,
                        const std::string& password, const std::string& clip,
                        std::vector<std::string> more = {}) {
        std::vector<std::string> argv = {
            "--no-ctp", "--discovery", "--discovery-ip", ip,       "--p2p",      "--p2p-local", ip,
            "--serial", serial,        "--password",     password, "--p2p-clip", clip};
        argv.insert(argv.end(), more.begin(), more.end());
        return StartDevsim(host, argv);
    }

    // devsim on `host` with `argv`, waited for until its P2P side is up.
    bool StartDevsim(const std::string& host, const std::vector<std::string>& argv) {
        std::vector<std::string> full = {BinPath("devsim")};
        full.insert(full.end(), argv.begin(), argv.end());
        devices_.push_back(lab_->spawn(host, full, Log(host)));
        EXPECT_TRUE(devices_.back()) << host;
        if (!devices_.back()) return false;
        return WaitForLog(host, "p2p port");
    }

    bool WaitForLog(const std::string& name, const std::string& text) {
        const bool seen =
            QTest::qWaitFor([&] { return LogText(name).find(text) != std::string::npos; }, 15000);
        EXPECT_TRUE(seen) << name << " never said \"" << text << "\":\n" << LogText(name);
        return seen;
    }

    // `cameras` devsim cameras on dev1, dev2, ... (serial numbers from
    // kLanSerials) with the device login the LAN search gives every device
    // it finds, then this thread in the client's namespace and the local
    // login's list written by the real LAN search; `folder_key` of info.xin
    // names `folder`. Camera i sends 640x360 pictures of the lavfi source
    // `sources[i]` where given, else of testsrc.
    void StartLocalClient(const char* folder_key, const std::filesystem::path& folder,
                          int cameras = 1, const std::vector<std::string>& sources = {}) {
        platform::ini::IniFile(DataFile("info.xin")).set("Info", folder_key, folder.string());
        ASSERT_TRUE(StartLan(cameras));
        for (int i = 0; i < cameras; ++i) {
            test_support::ClipOptions clip;
            clip.width = kCameraPicture.width();
            clip.height = kCameraPicture.height();
            clip.frames = 250;
            if (static_cast<size_t>(i) < sources.size())
                clip.source = sources[static_cast<size_t>(i)];
            const std::string host = "dev" + std::to_string(i + 1);
            ASSERT_TRUE(StartLanDevice(host, lab_->value("DEV" + std::to_string(i + 1) + "_IP"),
                                       kLanSerials[i], corvane::config::settings().device_password,
                                       test_support::h264_clip(clip)));
        }
        ASSERT_TRUE(EnterLocalClient());
        ASSERT_TRUE(std::filesystem::exists(DataFile("unrduan.xsf")));
    }

    // Shows the window, waits for its list to be tested and opens a camera
    // (the first by default) as a double click does, then waits for its
    // picture to light `wall_share` of the wall (a wall of many panes shows
    // it in one).
    void OpenCamera(corvane::shell::MainWindow& window, int camera = 0, double wall_share = 0.2) {
        window.show();
        corvane::devices::DeviceListPanel* list = ListOf(window);
        ASSERT_NE(list, nullptr);
        const char* serial = kLanSerials[camera];
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return list->loaded() && list->tests_idle() && RowOf(list, serial) >= 0; },
            20000));
        list->SelectRow(RowOf(list, serial));
        const int32_t record = corvane::app::g_selectedDevice;
        ASSERT_GE(record, 0);
        ASSERT_EQ(corvane::account::g_remoteInfos.at(record)->State, 1) << "reached over the LAN";
        QSignalSpy opened(list, &corvane::devices::DeviceListPanel::DeviceOpened);
        list->OpenSelectedDevice();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 20000));
        ExpectPicture(window, "dev" + std::to_string(camera + 1), 20000, wall_share);
    }

    // Closes the window and waits for the close to end.
    void CloseWindow(corvane::shell::MainWindow& window) {
        QSignalSpy finished(&window, &corvane::shell::MainWindow::closeFinished);
        window.close();
        EXPECT_FALSE(window.isVisible());
        ASSERT_TRUE(finished.wait(corvane::shell::kCloseStopLimitMs * 2));
        EXPECT_TRUE(window.close_answered()) << "the close waited for its limit";
    }

    // From here on this (the GUI) thread and the threads it starts are in
    // the client's namespace.
    bool EnterClient() {
        client_ = std::make_unique<test_support::ThreadInNamespace>(lab_->netns("client"));
        EXPECT_TRUE(client_->entered());
        return client_->entered();
    }

    // Enters the client's namespace and logs in offline, with the device
    // list the real LAN search writes.
    bool EnterLocalClient() {
        if (!EnterClient()) return false;
        corvane::app::g_cloudMode = 0;
        corvane::app::g_cloudLogin = 0;
        corvane::app::g_cloudOnline = 0;
        corvane::app::g_demoAccount = 0;
        corvane::app::g_accountUser.clear();
        EXPECT_TRUE(corvane::devices::StartLocalListWorker(""));
        corvane::devices::JoinLocalListWorker();
        return true;
    }

    std::string Log(const std::string& name) const { return (Folder() / (name + ".log")).string(); }
    std::string LogText(const std::string& name) const {
        return std::filesystem::exists(Log(name)) ? test_support::read_text(Log(name))
                                                  : std::string();
    }

    static corvane::devices::DeviceListPanel* ListOf(corvane::shell::MainWindow& window) {
        return qobject_cast<corvane::devices::DeviceListPanel*>(window.pages().device_list);
    }
    static corvane::live::LivePanel* LiveOf(corvane::shell::MainWindow& window) {
        return qobject_cast<corvane::live::LivePanel*>(window.pages().live_panel);
    }
    // The share of the wall that shows a picture.
    static double WallLit(corvane::shell::MainWindow& window) {
        return test_support::lit_share(LiveOf(window)->grab().toImage(),
                                       corvane::live::kWallBottomMargin);
    }

    // Expects a picture to light more than `wall_share` of the wall within
    // `limit_ms`; the log of `device` tells why when it does not.
    void ExpectPicture(corvane::shell::MainWindow& window, const std::string& device,
                       int limit_ms = 20000, double wall_share = 0.2) {
        double lit = 0;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                lit = WallLit(window);
                return lit > wall_share;
            },
            limit_ms))
            << "lit share " << lit << "\n"
            << LogText(device);
    }

    // The list position of a serial number, -1 when not listed.
    static int RowOf(corvane::devices::DeviceListPanel* list, const std::string& sn) {
        const auto listed = list->ListedDevices();
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i].sn.toStdString() == sn) return static_cast<int>(i);
        return -1;
    }

    // The files below `folder` (all levels) with `extension`.
    static std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder,
                                                      const std::string& extension) {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) return out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
            if (e.is_regular_file() && e.path().extension() == extension) out.push_back(e.path());
        return out;
    }

    std::unique_ptr<netlab::Lab> lab_;
    std::vector<std::unique_ptr<netlab::Process>> devices_;
    std::unique_ptr<test_support::ThreadInNamespace> client_;
};

}  // namespace shell_test
