// The main window with its real pages, the facade and the video control,
// devsim cameras on the LAN in network namespaces, after a local login: the
// folders the settings page changes reach the facade, closing the window
// while the camera records leaves a whole recording and ends on the live
// panel's report, before the close's limit, a camera pushed out of its
// pane by another opens again, and a stream change whose restart the system
// refuses leaves the pane free for the camera's next open.
#include <QListView>

#include "corvane/live/tool_strip.h"
#include "corvane/settings/system_settings_page.h"
#include "platform/base/ini.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/corvane_shell/wall_fits.h"
#include "tests/support/media_referees.h"
#include "tests/support/picture_colours.h"
#include "tests/support/thread_refusal.h"

namespace corvane::shell {
namespace {

using ClientNet = shell_test::ClientLab;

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
    ASSERT_NO_FATAL_FAILURE(CloseWindow(window));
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

    ASSERT_NO_FATAL_FAILURE(CloseWindow(window));
    const test_support::VideoProbe probe = test_support::probe_video(recording.string());
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.codec_name, "h264");
    EXPECT_GT(probe.frames, 10) << probe.output;
}

// Opening a camera into the pane that shows another pushes that one out;
// each opens again whenever a person double-clicks it, as often as they like.
TEST_F(ClientNet, ACameraPushedOutOfItsPaneOpensAgain) {
    REQUIRE_NETWORK_LAB();
    ASSERT_NO_FATAL_FAILURE(StartLocalClient("TUPATH", Folder() / "snapshots", 2));
    // A user name gives the devices their thumbnail files.
    app::g_accountUser = "reopen";
    MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    devices::DeviceListPanel* list = ListOf(window);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return list->loaded() && list->tests_idle() &&
                   RowOf(list, shell_test::kLanSerials[0]) >= 0 &&
                   RowOf(list, shell_test::kLanSerials[1]) >= 0;
        },
        20000));
    QSignalSpy thumbnails(list, &devices::DeviceListPanel::ThumbnailLoaded);
    // Each opening is seen by the camera's first picture, which the video
    // control saves as its thumbnail anew.
    auto open = [&](const char* sn) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->open_idle(); }, 20000));
        const int row = RowOf(list, sn);
        const int32_t record = list->model()->RecordIndexAt(row);
        const account::RemoteInfo* r = account::g_remoteInfos.at(record);
        ASSERT_EQ(r->State, 1) << sn << " reached over the LAN";
        std::error_code ec;
        std::filesystem::remove(r->ThumbnailPath, ec);
        thumbnails.clear();
        const QRect tile = list->list()->visualRect(list->model()->index(row));
        QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, tile.center());
        QTest::mouseDClick(list->list()->viewport(), Qt::LeftButton, {}, tile.center());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const QList<QVariant>& seen : thumbnails)
                    if (seen.at(0).toInt() == record) return true;
                return false;
            },
            30000))
            << sn << " showed no picture\n"
            << LogText("dev1") << LogText("dev2");
    };
    for (const char* sn : {shell_test::kLanSerials[0], shell_test::kLanSerials[1],
                           shell_test::kLanSerials[0], shell_test::kLanSerials[1]}) {
        SCOPED_TRACE(sn);
        ASSERT_NO_FATAL_FAILURE(open(sn));
    }
    EXPECT_EQ(notices_.count(), 0u) << notices_.last().text;
    ExpectPicture(window, "dev2");
    ASSERT_NO_FATAL_FAILURE(CloseWindow(window));
}

// The camera menu's sub stream, chosen while the system refuses the
// client's threads: the stream's worker is given its thread, the restart it
// asks of the device is not. The pane is freed as a failed open leaves it,
// without a word (the choice answers nothing), and once threads are given
// the next double click on the tile shows the picture again.
TEST_F(ClientNet, AStreamChangeRefusedItsRestartLeavesThePaneFreeForTheNextOpen) {
    REQUIRE_NETWORK_LAB();
    REQUIRE_THREAD_REFUSAL();
    ASSERT_NO_FATAL_FAILURE(StartLocalClient("TUPATH", Folder() / "snapshots"));
    MainWindow window(nullptr, QSize(1920, 1080));
    ASSERT_NO_FATAL_FAILURE(OpenCamera(window));
    live::LivePanel* live = LiveOf(window);
    auto* strip = qobject_cast<live::ToolStrip*>(window.pages().tool_strip);
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(live->streams(), nullptr);
    {
        test_support::ThreadRefusal refusal(1);
        ASSERT_TRUE(refusal.active()) << refusal.error();
        strip->RunCommand(live::kCmdStream2);
        // The worker's call does the pane's work through this thread: the
        // refusal holds until it has ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return live->streams()->AllDone(); }, 30000));
    }
    // Free, the pane says that it shows no video: more than the one colour
    // of a pane bound to a stream that never comes.
    const std::vector<QWidget*> panes = shell_test::WallPanes(live);
    ASSERT_FALSE(panes.empty());
    QWidget* pane = panes.back();
    double lit = 1;
    int colours = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            lit = WallLit(window);
            colours = test_support::colour_count(pane->grab().toImage());
            return lit < 0.05 && colours > 2;
        },
        10000))
        << "lit share " << lit << ", " << colours << " colours in the pane";

    devices::DeviceListPanel* list = ListOf(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->open_idle(); }, 20000));
    QSignalSpy opened(list, &devices::DeviceListPanel::DeviceOpened);
    const QRect tile =
        list->list()->visualRect(list->model()->index(RowOf(list, shell_test::kLanSerials[0])));
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, tile.center());
    QTest::mouseDClick(list->list()->viewport(), Qt::LeftButton, {}, tile.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 20000));
    ExpectPicture(window, "dev1");
    EXPECT_EQ(notices_.count(), 0u) << notices_.last().text;
    ASSERT_NO_FATAL_FAILURE(CloseWindow(window));
}

}  // namespace
}  // namespace corvane::shell
