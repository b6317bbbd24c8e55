// Where snapshots and recordings go: the folder rule per device, the names
// from the local time, and a pane's snapshot and recording into them.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>
#include <ctime>
#include <filesystem>

#include "tests/support/files.h"
#include "tests/veltro_splitview/fake_pane_device.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/ui/splitview/media_folders.h"
#include "veltro/ui/splitview/split_view_wnd.h"

namespace veltro {
namespace {

// Parentheses matter here: braces would build a two-character string from 18 and 'E'. The two
// names lie on either side of the length at which a last component counts as a device's folder.
const std::string k18(18, 'E');
const std::string k19 = "ABCDEFGHIJKLMNOPQRS";

// The first two fields are the input, the pane's own folder and the split view's. The last two are
// the expected target and the pane's folder afterwards.
struct FolderCase {
    std::string pane, split, folder, pane_after;
};

TEST(MediaFolders, EachDeviceKeepsItsSubFolderOfTheCurrentBase) {
    // The last component of the pane's folder is put under the split view's: "/rec/SER1" with
    // "/cap" gives "/cap/SER1". An 18-character end of the split folder is dropped first, a
    // 19-character one is kept. The pane's folder changes only where it had no separator at all.
    const FolderCase cases[] = {
        {"/rec/SER1", "", "/rec/SER1", "/rec/SER1"},
        {"/rec/SER1", "/cap", "/cap/SER1", "/rec/SER1"},
        {"/rec/SER1", "/cap/", "/cap/SER1", "/rec/SER1"},
        // S already names a device's folder (18 characters): its parent.
        {"/rec/SER1", "/cap/" + k18, "/cap/SER1", "/rec/SER1"},
        {"/rec/SER1", "/cap/" + k19, "/cap/" + k19 + "/SER1", "/rec/SER1"},
        {"/rec/" + k19, "/cap", "/cap/" + k19, "/rec/" + k19},
        {"/rec/" + k18, "/cap/" + k18, "/cap/" + k18, "/rec/" + k18},
        // A folder without a separator is its own last component, and is
        // replaced by one under S.
        {"SER1", "/cap", "/cap/SER1", "/cap/SER1"},
        {"/rec/", "/cap", "/cap", "/rec/"},
        // Windows-era folders.
        {"C:\\Record\\SER1", "C:\\Snap\\", "C:\\Snap/SER1", "C:\\Record\\SER1"},
        // A device name that is no safe component goes to the base.
        {"/rec/..", "/cap", "/cap", "/rec/.."},
        {"/rec/a..b", "/cap", "/cap", "/rec/a..b"},
        {"/rec/SER\x01", "/cap", "/cap", "/rec/SER\x01"},
        {"..", "/cap", "/cap", "/cap"},
        {"x\\..", "/cap", "/cap", "x\\.."},
    };
    for (const FolderCase& c : cases) {
        const MediaFolder got = media_folder_for(c.pane, c.split);
        EXPECT_EQ(got.folder, c.folder) << c.pane << " | " << c.split;
        EXPECT_EQ(got.pane_folder, c.pane_after) << c.pane << " | " << c.split;
    }
}

TEST(MediaFolders, NamesFollowTheLocalTime) {
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 2 is March.
    local.tm_year = 2015 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 10;
    local.tm_min = 20;
    local.tm_sec = 30;
    // -1 lets mktime work out daylight saving itself. The time is built and named in the same
    // local zone, so the expected text holds in other zones too.
    local.tm_isdst = -1;
    // A time_t has whole seconds only, so the milliseconds are added afterwards; 45 must come out
    // padded as 045.
    const auto when =
        std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(45);
    EXPECT_EQ(media_file_stem(when), "2015-03-07(10-20-30-045)");
}

// One pane bound to a fake device. The fake writes no files and only notes the paths it is given,
// so a folder found on disk was made by the code under test.
class PaneMediaTest : public ::testing::Test {
protected:
    PaneMediaTest() {
        veltro_test::app();
        split = std::make_unique<CSplitViewWnd>(nullptr);
        split->resize(401, 301);
        split->SetLayout(1, 1);
        pane = split->Pane(0);
        pane->Bind(0x40000021u, 0, device);
    }
    std::string Dir(const std::string& name) const { return (temp / name).string(); }
    // The one call that starts with `prefix`, without the prefix.
    std::string CallArgument(const std::string& prefix) const {
        // Gives an empty string if no call matches. The blank at the end of a prefix counts:
        // "record " does not match "record-in ".
        std::string found;
        for (const std::string& call : device->Calls())
            if (call.rfind(prefix, 0) == 0) found = call.substr(prefix.size());
        return found;
    }

    // Declared first and so destroyed last: the folder outlives the split view that was pointed at
    // it.
    test_support::TempDir temp;
    std::unique_ptr<CSplitViewWnd> split;
    CVideoPaneWnd* pane = nullptr;
    std::shared_ptr<veltro_test::FakePaneDevice> device =
        std::make_shared<veltro_test::FakePaneDevice>();
};

// Checks the shape of the name only, since the moment of the command is not known to the test. The
// pattern is anchored, so extra text at either end fails.
bool is_stem(const std::string& name) {
    static const QRegularExpression stem(
        QRegularExpression::anchoredPattern(R"(\d{4}-\d{2}-\d{2}\(\d{2}-\d{2}-\d{2}-\d{3}\))"));
    return stem.match(QString::fromStdString(name)).hasMatch();
}

TEST_F(PaneMediaTest, ASnapshotGoesToTheDevicesFolderUnderTheCaptureFolder) {
    split->SetCaptureFolder(Dir("cap"));
    pane->SetFolders(Dir("rec/" + k19), Dir("old/" + k19));
    pane->OnCommand(kPaneCmdSnapshot);
    const std::filesystem::path path = CallArgument("snapshot ");
    // The base comes from the capture folder and only the last component from the pane, so nothing
    // goes to "old".
    EXPECT_EQ(path.parent_path(), temp.path() / "cap" / k19);
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
    EXPECT_EQ(path.extension(), ".jpg");
    EXPECT_TRUE(is_stem(path.stem().string())) << path;
}

TEST_F(PaneMediaTest, ARecordingHasAStartPictureOfTheSameName) {
    split->SetRecordFolder(Dir("rec"));
    pane->SetFolders(Dir("old/SER1"), "");
    pane->OnCommand(kPaneCmdStartRecord);
    const std::filesystem::path picture = CallArgument("snapshot ");
    const std::filesystem::path video = CallArgument("record ");
    EXPECT_EQ(video.parent_path(), temp.path() / "rec" / "SER1");
    EXPECT_EQ(video.extension(), ".mp4");
    // Both names must come from one reading of the clock; two readings could differ by a
    // millisecond and part the picture from its video.
    EXPECT_EQ(picture, std::filesystem::path(video).replace_extension(".jpg"));
    EXPECT_TRUE(pane->Recording());
    pane->OnCommand(kPaneCmdStopRecord);
    EXPECT_FALSE(pane->Recording());
    EXPECT_EQ(device->Calls().back(), "stop-record");
}

TEST_F(PaneMediaTest, ASerialWithDotsIsRefusedAsAFolder) {
    split->SetRecordFolder(Dir("rec"));
    // The last component is "..". Appending it to the record folder would lead out of it, so the
    // recording goes into the record folder itself.
    pane->SetFolders(Dir("old") + "/..", "");
    pane->OnCommand(kPaneCmdStartRecord);
    const std::filesystem::path video = CallArgument("record ");
    EXPECT_EQ(video.parent_path(), temp.path() / "rec");
}

TEST_F(PaneMediaTest, WithoutFoldersTheControlsDefaultIsUsed) {
    // Neither the pane nor the split view has a folder of its own here. Snapshots take the first
    // default, and the folder is created on the way.
    split->SetDefaultFolders(Dir("pictures"), Dir("videos"));
    pane->OnCommand(kPaneCmdSnapshot);
    const std::filesystem::path path = CallArgument("snapshot ");
    EXPECT_EQ(path.parent_path(), temp.path() / "pictures");
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
}

TEST_F(PaneMediaTest, TheDirectPathRecordsIntoThePanesFolder) {
    auto direct = std::make_shared<veltro_test::FakePaneDevice>(PaneDeviceKind::kDirect);
    pane->Bind(0x40000022u, 0, direct);
    split->SetRecordFolder(Dir("rec"));
    pane->SetFolders("SER2", "");
    pane->OnCommand(kPaneCmdStartRecord);
    // A single call: for a direct device the pane requests no start picture and passes a folder
    // instead of a file name.
    ASSERT_EQ(direct->Calls().size(), 1u);
    EXPECT_EQ(direct->Calls()[0], "record-in " + Dir("rec") + "/SER2/");
    // "SER2" has no separator, so the pane's own folder is replaced by the full one. The slash at
    // the end appears only in what the device is given.
    EXPECT_EQ(pane->RecordFolder(), Dir("rec") + "/SER2");
    EXPECT_TRUE(pane->Recording());
}

}  // namespace
}  // namespace veltro
