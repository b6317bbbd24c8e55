// The main window with its real pages, the facade and the video control, a
// devsim camera on the LAN in network namespaces, after a local login: the
// folders the settings page changes reach the facade, and closing the window
// while the camera records leaves a whole recording and ends on the live
// panel's report, before the close's limit.
#include "corvane/settings/system_settings_page.h"
#include "platform/base/ini.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/support/media_referees.h"

namespace corvane::shell {
namespace {

constexpr const char* kLanSerial = "WIRE00000001";

class ClientNet : public shell_test::ClientLab {
protected:
    // The camera on dev1 with the device login the LAN search gives every
    // device it finds, then this thread in the client's namespace and the
    // local login's list written by the real LAN search; `folder_key` of
    // info.xin names `folder`.
    void StartLocalClient(const char* folder_key, const std::filesystem::path& folder) {
        platform::ini::IniFile(DataFile("info.xin")).set("Info", folder_key, folder.string());
        ASSERT_TRUE(StartLan(1));
        test_support::ClipOptions clip;
        clip.width = 640;
        clip.height = 360;
        clip.frames = 250;
        ASSERT_TRUE(StartLanDevice("dev1", lab_->value("DEV1_IP"), kLanSerial,
                                   config::settings().device_password,
                                   test_support::h264_clip(clip)));
        ASSERT_TRUE(EnterLocalClient());
        ASSERT_TRUE(std::filesystem::exists(DataFile("unrduan.xsf")));
    }

    // Shows the window, opens the camera as a double click does and waits
    // for its picture.
    void OpenCamera(MainWindow& window) {
        window.show();
        devices::DeviceListPanel* list = ListOf(window);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return list->loaded() && list->tests_idle() && RowOf(list, kLanSerial) >= 0; },
            20000));
        list->SelectRow(RowOf(list, kLanSerial));
        const int32_t record = app::g_selectedDevice;
        ASSERT_GE(record, 0);
        ASSERT_EQ(account::g_remoteInfos.at(record)->State, 1) << "reached over the LAN";
        QSignalSpy opened(list, &devices::DeviceListPanel::DeviceOpened);
        list->OpenSelectedDevice();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 20000));
        ExpectPicture(window, "dev1");
    }

    // Closes the window and waits for the close to end.
    void Close(MainWindow& window) {
        QSignalSpy finished(&window, &MainWindow::closeFinished);
        window.close();
        EXPECT_FALSE(window.isVisible());
        ASSERT_TRUE(finished.wait(kCloseStopLimitMs * 2));
        EXPECT_TRUE(window.close_answered()) << "the close waited for its limit";
    }
};

TEST_F(ClientNet, ASnapshotAfterTheFoldersChangeLandsInTheNewFolder) {
    REQUIRE_NETWORK_LAB();
    const std::filesystem::path old_snapshots = Folder() / "old-snapshots";
    ASSERT_NO_FATAL_FAILURE(StartLocalClient("TUPATH", old_snapshots));
    MainWindow window(nullptr, QSize(1920, 1080));
    ASSERT_NO_FATAL_FAILURE(OpenCamera(window));

    auto* settings = qobject_cast<settings::SystemSettingsPage*>(window.pages().settings);
    ASSERT_NE(settings, nullptr);
    const std::filesystem::path snapshots = Folder() / "new-snapshots";
    settings->snapshot_box()->setText(QString::fromStdString(snapshots.string()));
    settings->record_box()->setText(QString::fromStdString((Folder() / "new-records").string()));
    settings->OnSaveFolders();
    // The facade's own folder, as every snapshot it takes without being
    // given one uses it.
    LiveOf(window)->Post([](live::FacadeControl::Session& s) { s.CaptureIndex(0); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FilesIn(snapshots, ".jpg").empty(); }, 15000));
    EXPECT_TRUE(FilesIn(old_snapshots, ".jpg").empty());
    ASSERT_NO_FATAL_FAILURE(Close(window));
}

TEST_F(ClientNet, CloseWhileRecordingLeavesAWholeRecording) {
    REQUIRE_NETWORK_LAB();
    const std::filesystem::path records = Folder() / "records";
    ASSERT_NO_FATAL_FAILURE(StartLocalClient("RECORDPATH", records));
    MainWindow window(nullptr, QSize(1920, 1080));
    ASSERT_NO_FATAL_FAILURE(OpenCamera(window));

    devices::DeviceListPanel* list = ListOf(window);
    QSignalSpy toggled(list, &devices::DeviceListPanel::RecordToggled);
    list->ToggleRecordAllPanes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggled.count() == 1; }, 10000));
    EXPECT_FALSE(list->record_on()) << "the next use stops the recordings";
    // Recording until the file holds a good number of frames.
    constexpr uintmax_t kRecordedBytes = 60000;
    std::filesystem::path recording;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto files = FilesIn(records, ".mp4");
            if (files.empty()) return false;
            recording = files.front();
            std::error_code ec;
            return std::filesystem::file_size(recording, ec) > kRecordedBytes;
        },
        20000))
        << "no recording in " << records;

    ASSERT_NO_FATAL_FAILURE(Close(window));
    const test_support::VideoProbe probe = test_support::probe_video(recording.string());
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.codec_name, "h264");
    EXPECT_GT(probe.frames, 10) << probe.output;
}

}  // namespace
}  // namespace corvane::shell
