// Two devsim cameras on the LAN, opened into two panes of the main window's
// wall, each recorded from its pane's menu as a person does: every
// recording lands in its own device's folder of the recording folder (not in
// a folder of the device opened last), and the recordings browser lists
// each recording once.
#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <set>

#include "corvane/live/tool_strip.h"
#include "corvane/live/video_control.h"
#include "corvane/recordings/media_listing.h"
#include "corvane/recordings/recordings_browser.h"
#include "platform/base/ini.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/support/qt_waits.h"

namespace corvane::shell {
namespace {

constexpr const char* kSerials[] = {"WIRE00000001", "WIRE00000002"};
// The pane menu's command that starts a recording.
constexpr int kStartRecordCommand = 1997;
constexpr int kStopRecordCommand = 1998;
constexpr uintmax_t kRecordedBytes = 30000;

class RecordingFolders : public shell_test::ClientLab {
protected:
    // The shown panes of the wall, in reading order.
    static std::vector<QWidget*> Panes(MainWindow& window) {
        std::vector<QWidget*> panes;
        for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("videoPane")))
            if (w->isVisible()) panes.push_back(w);
        std::sort(panes.begin(), panes.end(), [&](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(&window, QPoint());
            const QPoint pb = b->mapTo(&window, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return panes;
    }

    // Right-clicks `pane` and chooses the menu entry of `command`.
    static void ChooseFromMenu(QWidget* pane, int command) {
        QTest::mousePress(pane, Qt::RightButton, {}, pane->rect().center());
        QTest::mouseRelease(pane, Qt::RightButton, {}, pane->rect().center());
        QMenu* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr;
            },
            test_support::kQtWaitLimitMs));
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->data().toInt() == command) chosen = action;
        ASSERT_NE(chosen, nullptr) << "no entry " << command;
        chosen->trigger();
        menu->close();
    }

    // Selects the device `sn` in the list and opens it into the wall's
    // selected pane.
    void Open(devices::DeviceListPanel* list, const char* sn) {
        QSignalSpy opened(list, &devices::DeviceListPanel::DeviceOpened);
        list->SelectRow(RowOf(list, sn));
        list->OpenSelectedDevice();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 20000)) << sn;
    }
};

TEST_F(RecordingFolders, EveryRecordingLandsInItsOwnDevicesFolder) {
    REQUIRE_NETWORK_LAB();
    const std::filesystem::path records = Folder() / "records";
    platform::ini::IniFile(DataFile("info.xin")).set("Info", "RECORDPATH", records.string());
    netlab::LabOptions options = netlab::LabOptions::lan(2);
    options.prefix = "player" + std::to_string(::getpid());
    ASSERT_TRUE(StartLab(options, {}));
    test_support::ClipOptions clip;
    clip.width = 640;
    clip.height = 360;
    clip.frames = 250;
    const std::string video = test_support::h264_clip(clip);
    for (int i = 0; i < 2; ++i) {
        const std::string host = "dev" + std::to_string(i + 1);
        ASSERT_TRUE(StartLanDevice(host, lab_->value("DEV" + std::to_string(i + 1) + "_IP"),
                                   kSerials[i], config::settings().device_password, video));
    }
    ASSERT_TRUE(EnterLocalClient());

    MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    devices::DeviceListPanel* list = ListOf(window);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return list->loaded() && list->tests_idle() && RowOf(list, kSerials[0]) >= 0 &&
                   RowOf(list, kSerials[1]) >= 0;
        },
        30000));
    static_cast<live::ToolStrip*>(window.pages().tool_strip)->RunCommand(live::kCmdPanes4);
    std::vector<QWidget*> panes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panes = Panes(window)).size() == 4; }, 10000));

    // The first camera into the first pane, the second into the second,
    // chosen by a click as a person chooses it.
    ASSERT_NO_FATAL_FAILURE(Open(list, kSerials[0]));
    QTest::mouseClick(panes[1], Qt::LeftButton, {}, panes[1]->rect().center());
    ASSERT_NO_FATAL_FAILURE(Open(list, kSerials[1]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return WallLit(window) > 0.4; }, 20000))
        << "two of four panes lit: " << WallLit(window);

    for (int pane = 0; pane < 2; ++pane)
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(panes[pane], kStartRecordCommand));
    auto recorded = [&](const char* sn) {
        for (const auto& file : FilesIn(records, ".mp4")) {
            std::error_code ec;
            if (file.string().find(sn) != std::string::npos &&
                std::filesystem::file_size(file, ec) > kRecordedBytes)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return recorded(kSerials[0]) && recorded(kSerials[1]); }, 30000));
    for (int pane = 0; pane < 2; ++pane)
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(panes[pane], kStopRecordCommand));

    // Each recording, and the picture of its start, in its own device's
    // folder right under the recording folder.
    const auto videos = FilesIn(records, ".mp4");
    ASSERT_EQ(videos.size(), 2u);
    std::set<std::string> folders;
    for (const auto& file : videos) {
        folders.insert(file.parent_path().filename().string());
        EXPECT_EQ(file.parent_path().parent_path(), records) << file;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(file).replace_extension(".jpg")))
            << file;
    }
    EXPECT_EQ(folders, (std::set<std::string>{kSerials[0], kSerials[1]}));

    // The recordings browser, with both devices to choose from, lists each
    // recording once.
    recordings::RecordingsBrowserOptions browser_options;
    browser_options.devices = [] { return std::vector<std::string>{kSerials[0], kSerials[1]}; };
    browser_options.folder = [records] { return records; };
    browser_options.make_video_control = [](std::string*) {
        return std::unique_ptr<live::VideoControl>();
    };
    recordings::RecordingsBrowser browser(nullptr, browser_options);
    QSignalSpy listed(&browser, &recordings::RecordingsBrowser::DevicesListed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.count() == 1; }, 10000));
    QSignalSpy walked(&browser.listing(), &recordings::MediaListing::Listed);
    browser.LoadFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return walked.count() >= 1; }, 10000));
    EXPECT_EQ(browser.FileCount(), 2);
}

}  // namespace
}  // namespace corvane::shell
