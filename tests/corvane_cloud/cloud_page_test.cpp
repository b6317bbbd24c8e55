// The cloud page and its recordings browser against cloudsim: the device
// list and its order, used space, pages of thumbnails, tabs, deletion,
// playback by URL, folding the list, and the top-right strip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/cloud/cloud_browser.h"
#include "corvane/cloud/cloud_page.h"
#include "corvane/cloud/cloud_paging.h"
#include "corvane/cloud/top_right_strip.h"
#include "corvane/controls/accessible_names.h"
#include "corvane/controls/png_button.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/size_text.h"
#include "corvane/lang/skin_folder.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/notify.h"
#include "tests/corvane_cloud/cloud_fixture.h"
#include "tests/support/box_notifier.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/message_sink.h"
#include "tests/support/plain_labels.h"
#include "tests/support/wait.h"
#include "tests/support/window_look.h"

namespace {

using namespace corvane;
using cloud::CloudBrowser;
using cloud::CloudPage;
using cloud_test::kOtherToken;
using cloud_test::kToken;

// Storage of the third device, kept apart from the two tokens of the base fixture so that a test
// can swap its files without changing the counts of the others.
const std::string kOddToken = "T2RkL25hbWVz+/=";
constexpr uint32_t kWaitMs = 30000;

// Runs the Qt event loop before each check, since the page's work reports back through events: a
// plain sleep would leave it unfinished for the whole wait.
bool WaitWithEvents(const std::function<bool()>& done, uint32_t timeout_ms = kWaitMs) {
    return test_support::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        timeout_ms);
}

std::string Text(std::string_view key) {
    return lang::GetLangTextUtf8(key);
}

// Four devices stand behind these tests: three with storage and one without, and of the three one
// is marked as opened before. The device table, the cloud token and the list flag are globals of
// the process, so SetUp fills them and TearDown puts the table and the flag back.
class CloudPageTest : public cloud_test::CloudsimTest {
protected:
    // The tests expect thumbnails that load as pictures, so cloudsim is asked for real media here.
    CloudPageTest() : cloud_test::CloudsimTest(/*real_media=*/true) {}

    void SetUp() override {
        cloud_test::CloudsimTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the set-up would go on with a cloudsim that never started.
        if (HasFatalFailure()) return;
        lang::SetLanguageFile(platform::paths::resource("Language\\SimpEnglish.lang"));
        // Adds to the base model rather than replacing it: the other two tokens keep their 25 and
        // 40 alarm recordings. The files of a token named here are replaced, which later tests use
        // to give the third device a single recording.
        ASSERT_TRUE(sim_.set_model_json(
            R"({"cloud_files": {")" + kOddToken +
            R"(": {"/ch_0/alarm/": ["odd.MP4", "../evil.mp4", "../evil.jpg", "ok.mp4", "ok.jpg"]}},
            "cloud_space": {")" +
            kToken + R"(": 5000000000, ")" + kOtherToken + R"(": 1048576}})"));
        app::g_accountUser = "u1";
        // A value that matches none of the tokens, so a test can see the page put the chosen
        // device's token in its place.
        app::g_cloudToken = "default";
        // Devices: 0 (not opened), 1 (no storage), 2 (opened), 3 (not opened).
        account::g_remoteInfos.set_count(4);
        const struct {
            const char* sn;
            const char* name;
            std::string token;
        } devices[] = {{"SNA", "Front", kOtherToken},
                       {"SNB", "NoCloud", ""},
                       {"SNC", "Yard", kOddToken},
                       {"SND", "Door", kToken}};
        for (int i = 0; i < 4; ++i) {
            account::RemoteInfo& r = *account::g_remoteInfos.at(i);
            // A fresh record first, because the table outlives a test and NotViewed or
            // UsedCloudSpace could still hold values from the one before.
            r = account::RemoteInfo();
            r.SN = devices[i].sn;
            r.RemoteName = devices[i].name;
            r.StorageToken = devices[i].token;
        }
        // The section joins the account u1 and the serial number SNC. This entry is what marks the
        // third device as opened.
        platform::ini::IniFile(platform::paths::from_windows(".\\IpcInf.xin"))
            .set("u1:SNC", "IPC", "1");
    }
    void TearDown() override {
        account::g_remoteInfos.set_count(-1);
        app::g_cloudDeviceListLoaded = false;
        lang::SetLanguageFile({});
        cloud_test::CloudsimTest::TearDown();
    }

    // A shown page with its list filled, the used space read and the first
    // device's listing shown.
    std::unique_ptr<CloudPage> OpenPage() {
        auto page = std::make_unique<CloudPage>(nullptr);
        page->resize(1200, 800);
        page->show();
        page->LoadDeviceList();
        page->SelectFirstDevice();
        // The order of the two waits matters. The first listing follows the reading of the space,
        // so a wait on busy() alone could find the browser idle before its listing has begun.
        // These are EXPECTs because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(WaitWithEvents([&] { return page->filled() && !page->refreshing(); }));
        EXPECT_TRUE(WaitWithEvents([&] { return !page->browser()->busy(); }));
        return page;
    }

    static std::vector<std::string> DownloadedFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code a folder that does not exist yet gives an empty list instead of an
        // exception. The names are sorted below because a directory is read in no fixed order.
        for (const auto& e : std::filesystem::directory_iterator(cloud::DownloadFolder(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // True means the browser is idle again, not that the listing succeeded: a failed one ends the
    // wait as well, so the tests check the items or failure() afterwards.
    bool Listed(CloudBrowser* browser) {
        return WaitWithEvents([&] { return !browser->busy(); });
    }

    // Declared before scoped_, so it is destroyed after it and the notifier outlives the time it
    // is installed.
    platform::ui::RecordingNotifier notices_;
    platform::ui::ScopedNotifier scoped_{notices_};
};

// The device list loaded again while the page reads its devices, another
// device with storage now in a listed record: that record is not listed
// for the device that was there, nor given its thumbnail.
TEST_F(CloudPageTest, ADeviceReplacedWhileTheListIsReadIsNotListed) {
    CloudPage page(nullptr);
    // Made before the load starts, so the signal cannot be missed. OpenPage is not used here
    // because it returns after the list is filled, too late to change a record in between.
    QSignalSpy filled(&page, &CloudPage::DeviceListFilled);
    page.LoadDeviceList();
    account::RemoteInfo& replaced = *account::g_remoteInfos.at(3);
    // The storage token stays as it was, so it is the changed serial number that sets the record
    // apart from the device the page began to read.
    replaced.SN = "SNE";
    replaced.RemoteName = "Gate";
    ASSERT_TRUE(WaitWithEvents([&] { return filled.count() == 1; }));
    // Record 3 would otherwise come first, as the next test shows; the remaining two keep their
    // order.
    EXPECT_EQ(page.ListedRecords(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(replaced.NotViewed, 0) << "marked as the device read before";
}

TEST_F(CloudPageTest, ListsTheDevicesWithStorageAndTheirSpace) {
    auto page = OpenPage();
    // Never opened first (the later one above), opened ones below.
    EXPECT_EQ(page->ListedRecords(), (std::vector<int32_t>{3, 0, 2}));
    EXPECT_EQ(page->DeviceCount(), 3);
    EXPECT_EQ(page->device_list()->currentRow(), 0);
    EXPECT_EQ(account::g_remoteInfos.at(3)->NotViewed, 1);
    EXPECT_EQ(account::g_remoteInfos.at(2)->NotViewed, 0);
    // More than 32 bits can hold, so the space has to stay 64 bits wide from the reply to the
    // record.
    EXPECT_EQ(account::g_remoteInfos.at(3)->UsedCloudSpace, 5000000000LL);
    EXPECT_EQ(account::g_remoteInfos.at(0)->UsedCloudSpace, 1048576);
    EXPECT_FALSE(page->space_error());
    EXPECT_TRUE(app::g_cloudDeviceListLoaded);
    // The first device's alarm recordings: the first page of 20.
    EXPECT_EQ(app::g_cloudToken, kToken);
    CloudBrowser* browser = page->browser();
    EXPECT_EQ(browser->ItemCount(), 20);
    EXPECT_EQ(browser->videos(), 25);
    EXPECT_EQ(browser->tab(), cloud::CloudTab::kAlarm);
    // The line gives the 25 videos of the whole folder, not the 20 tiles of the current page.
    EXPECT_EQ(browser->CountLine().toStdString(), "Devices: 3   Alarm recordings: 25");
    // One question for each device with storage. The record without a token is not asked about.
    EXPECT_EQ(sim_.requests_of("nsp.vfs.getattr").size(), 3u);
    EXPECT_TRUE(controls::ControlsWithoutNames(page.get()).isEmpty())
        << controls::ControlsWithoutNames(page.get()).join(", ").toStdString();
    EXPECT_EQ(test_support::LabelsGuessingTheirFormat(page.get()), QStringList());
}

TEST_F(CloudPageTest, PagesOfTwentyWithTheirThumbnails) {
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    ASSERT_EQ(browser->ItemCount(), 20);
    // Every video of the page has its picture, fetched into the download
    // folder and loaded.
    const auto files = DownloadedFiles();
    // 20 files for 20 tiles although the folder holds 25 videos: thumbnails are fetched a page at
    // a time.
    EXPECT_EQ(files.size(), 20u);
    for (int row = 0; row < browser->ItemCount(); ++row) {
        const cloud::CloudFileEntry* entry = browser->EntryOfRow(row);
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->picture_loaded) << entry->name;
        EXPECT_EQ(entry->picture.size(), QSize(cloud::kThumbnailWidth, cloud::kThumbnailHeight));
    }
    EXPECT_EQ(browser->CurrentRow(), 0);

    browser->OnNextPage();
    ASSERT_TRUE(Listed(browser));
    // The rest of the 25 after a first page of 20. Page numbers start at 0, so this second page is
    // number 1.
    EXPECT_EQ(browser->ItemCount(), 5);
    EXPECT_EQ(browser->page_number(), 1);
    EXPECT_EQ(DownloadedFiles().size(), 25u);
    const size_t notices = notices_.count();
    // Already on the last page: a notice appears and the page stays, so there is no listing to
    // wait for.
    browser->OnNextPage();
    EXPECT_EQ(notices_.count(), notices + 1);
    EXPECT_EQ(notices_.last().text, Text("ChannelNum.LastPages"));
    browser->OnPrevPage();
    ASSERT_TRUE(Listed(browser));
    EXPECT_EQ(browser->ItemCount(), 20);
    EXPECT_EQ(browser->ItemNames().front(), "20261214_000000_0000.mp4");
    browser->OnPrevPage();
    EXPECT_EQ(notices_.last().text, Text("ChannelNum.FirstPage"));
    // Pages already fetched are not fetched again.
    EXPECT_EQ(sim_.requests_of("download").size(), 25u);
}

// One row of whole tiles that scrolls across: no vertical bar, no tile cut
// at the bottom, and the last one whole once scrolled to. Each tile's size
// is written as every size of the client.
TEST_F(CloudPageTest, TheStripIsOneRowOfWholeTiles) {
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    QListWidget* strip = browser->list();
    ASSERT_EQ(browser->ItemCount(), 20);
    // The default size, a wider one and a narrower one. Twenty tiles are too wide for any of them,
    // so the horizontal bar has to show each time.
    for (const QSize size : {QSize(1200, 800), QSize(1920, 1000), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        // Lets the layout follow the new size before any geometry is read.
        QApplication::processEvents();
        EXPECT_FALSE(strip->verticalScrollBar()->isVisible());
        EXPECT_TRUE(strip->horizontalScrollBar()->isVisible());
        const QRect view = strip->viewport()->rect();
        for (int row = 0; row < strip->count(); ++row) {
            // visualItemRect works in the viewport's coordinates, so it is compared with the
            // viewport's rectangle and not with the widget's.
            const QRect tile = strip->visualItemRect(strip->item(row));
            EXPECT_EQ(tile.top(), view.top()) << row;
            EXPECT_LE(tile.bottom(), view.bottom()) << row;
        }
        strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
        QApplication::processEvents();
        const QRect last = strip->visualItemRect(strip->item(strip->count() - 1));
        EXPECT_TRUE(view.contains(last))
            << last.x() << "+" << last.width() << " in " << view.width();
        // Back to the left end, so that the next size starts from the same position.
        strip->horizontalScrollBar()->setValue(0);
    }
    for (int row = 0; row < strip->count(); ++row) {
        const QListWidgetItem* tile = strip->item(row);
        EXPECT_EQ(tile->data(Qt::AccessibleDescriptionRole).toString(),
                  lang::SizeText(browser->EntryOfRow(row)->size));
    }
    // A fixed text beside the comparison above, which would also pass if SizeText itself were
    // wrong, as both sides use it.
    EXPECT_EQ(strip->item(0)->data(Qt::AccessibleDescriptionRole).toString().toStdString(),
              "1.50 MB");
}

// A listing that found nothing says so in the strip; one that failed says
// why on the count line instead.
TEST_F(CloudPageTest, AnEmptyTabSaysThereIsNothing) {
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    EXPECT_FALSE(browser->empty_text()->isVisible());
    // ChooseDevice takes a row of the list, not a record index. The rows hold records 3, 0 and 2,
    // so row 2 is the device with the odd names and row 1 is record 0.
    page->ChooseDevice(2);  // its plan folder holds nothing
    ASSERT_TRUE(Listed(browser));
    browser->OnPlanTab();
    ASSERT_TRUE(Listed(browser));
    EXPECT_EQ(browser->ItemCount(), 0);
    ASSERT_TRUE(browser->empty_text()->isVisible());
    EXPECT_EQ(browser->empty_text()->text().toStdString(), Text("Cloud.NoRecordings"));
    EXPECT_TRUE(browser->list()->contentsRect().contains(browser->empty_text()->geometry()));
    browser->OnAlarmTab();
    ASSERT_TRUE(Listed(browser));
    EXPECT_GT(browser->ItemCount(), 0);
    EXPECT_FALSE(browser->empty_text()->isVisible());
    config::ClientSettings s = config::settings();
    // The certificate at this address is not trusted, so the next listing fails during the TLS
    // handshake. The empty text has to stay hidden then, since nothing is known about the folder.
    s.cloud_url = sim_.untrusted_cloud_url();
    config::set_settings(s);
    browser->OnPlanTab();
    ASSERT_TRUE(Listed(browser));
    EXPECT_FALSE(browser->failure().empty());
    EXPECT_FALSE(browser->empty_text()->isVisible());
}

TEST_F(CloudPageTest, DeletesTheChosenRecordingAndItsPicture) {
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    // Row 1 rather than 0, so that the selection has an item before it to move to after the
    // deletion.
    browser->SelectRow(1);
    const std::string chosen = browser->ItemNames().at(1);
    // The answer No comes first: the question is asked, but no removal request may leave.
    notices_.answer_with(platform::ui::NoticeAnswer::kNo);
    browser->OnDelete();
    EXPECT_TRUE(sim_.requests_of("nsp.vfs.rmfile").empty());
    notices_.answer_with(platform::ui::NoticeAnswer::kYes);
    bool confirmed = false;
    bool finished = false;
    QObject::connect(browser, &CloudBrowser::DeleteFinished, [&](bool c) {
        confirmed = c;
        finished = true;
    });
    // Holds the first removal back for 300 ms, once, so the calls below arrive while the deletion
    // is still running.
    ASSERT_TRUE(sim_.set_fault("nsp.vfs.rmfile", "delay", 300, 1));
    const size_t listings = sim_.requests_of("nsp.VFS.lsdir").size();
    browser->OnDelete();
    // While it runs, nothing else starts: no page, no tab, no other device.
    EXPECT_TRUE(browser->busy());
    EXPECT_FALSE(browser->findChild<controls::PngButton*>("cloudNextPage")->isEnabled());
    // These three calls go past the disabled buttons straight to the methods, so the methods
    // themselves have to refuse while busy. The unchanged listing count and page number below show
    // that they did.
    page->ChooseDevice(1);
    browser->OnPlanTab();
    browser->OnNextPage();
    ASSERT_TRUE(WaitWithEvents([&] { return finished; }));
    EXPECT_FALSE(browser->busy());
    EXPECT_TRUE(browser->findChild<controls::PngButton*>("cloudNextPage")->isEnabled());
    EXPECT_EQ(sim_.requests_of("nsp.VFS.lsdir").size(), listings);
    EXPECT_EQ(browser->page_number(), 0);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(notices_.last().text, Text("Http.DelSucTiShi"));
    // One fewer than 20: the tile is taken out without listing the folder again, so the page is
    // not topped up from the next one.
    EXPECT_EQ(browser->ItemCount(), 19);
    EXPECT_EQ(browser->videos(), 24);
    EXPECT_EQ(browser->deleted(), 1);
    EXPECT_EQ(browser->CurrentRow(), 0);  // the item before the deleted one
    const auto names = browser->ItemNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), chosen), names.end());
    const auto removals = sim_.requests_of("nsp.vfs.rmfile");
    // One request for the recording and one for its picture, in that order.
    ASSERT_EQ(removals.size(), 2u);
    // Drops the four characters of ".mp4".
    const std::string stem = chosen.substr(0, chosen.size() - 4);
    std::string escaped_stem;
    // The names travel percent-escaped in the request, so the underscores have to be escaped
    // before searching: 20261214_000000_0000 becomes 20261214%5F000000%5F0000. The %22 after the
    // extension is the closing quote, which rules out a longer name.
    for (char c : stem)
        escaped_stem += c == '_' ? std::string("%5F") : std::string(1, c);
    EXPECT_NE(removals[0].target.find(escaped_stem + "%2Emp4%22"), std::string::npos);
    EXPECT_NE(removals[1].target.find(escaped_stem + "%2Ejpg%22"), std::string::npos);

    // Nothing selected.
    browser->SelectRow(-1);
    browser->OnDelete();
    EXPECT_EQ(notices_.last().text, Text("Http.ChooseTiShi"));

    // The only recording of a folder: the list ends empty, nothing selected.
    ASSERT_TRUE(sim_.set_model_json(R"({"cloud_files": {")" + kOddToken +
                                    R"(": {"/ch_0/alarm/": ["only.mp4", "only.jpg"]}}})"));
    page->ChooseDevice(2);
    ASSERT_TRUE(Listed(browser));
    ASSERT_EQ(browser->ItemNames(), std::vector<std::string>{"only.mp4"});
    // The connection made above is still in place and sets the flag again, so it has to be cleared
    // before the second deletion.
    finished = false;
    browser->OnDelete();
    ASSERT_TRUE(WaitWithEvents([&] { return finished; }));
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(browser->ItemCount(), 0);
    EXPECT_EQ(browser->CurrentRow(), -1);
    EXPECT_FALSE(browser->findChild<controls::PngButton*>("cloudDelete")->isVisible());
}

// A listing that ends while the delete question is open (another device
// chosen meanwhile) replaces the table the question was asked about: the
// answer deletes nothing, of either device, and says so.
TEST_F(CloudPageTest, ADeleteAskedOfAListingThatEndedMeanwhileDeletesNothing) {
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    browser->SelectRow(1);
    // Takes the place of the fixture's notifier until the end of the test, because this one can
    // run code while a question is still open.
    test_support::BoxNotifier box;
    platform::ui::ScopedNotifier scope(box);
    box.answer_with(platform::ui::NoticeAnswer::kYes);
    // Runs between the question and its answer Yes: the other device is chosen and its listing
    // finishes, so row 1 now belongs to another table.
    box.while_next_is_open([&] {
        page->ChooseDevice(1);
        EXPECT_TRUE(Listed(browser));
    });
    browser->OnDelete();
    EXPECT_EQ(browser->token(), kOtherToken);
    // The new device still has its full first page, so the answer did not fall on its recordings
    // either.
    EXPECT_EQ(browser->ItemCount(), 20);
    EXPECT_TRUE(sim_.requests_of("nsp.vfs.rmfile").empty());
    EXPECT_EQ(box.last(), Text("Http.DelFldTiShi"));
    EXPECT_FALSE(browser->busy());
}

// Names a server chose are shown as typed: markup in a file name opens
// nothing, in the list or in the delete question.
TEST_F(CloudPageTest, MarkupInAFileNameOpensNothing) {
    test_support::FifoTrap trap(dir_.path() / "trap");
    // Single quotes around the path let the name stand inside a JSON string without escaping. Text
    // drawn as rich text would try to load the image and so open the trap's path.
    const std::string name = "<img src='" + trap.path().string() + "'>.mp4";
    ASSERT_TRUE(sim_.set_model_json(R"({"cloud_files": {")" + kOddToken +
                                    R"(": {"/ch_0/alarm/": [")" + name + R"("]}}})"));
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    page->ChooseDevice(2);
    ASSERT_TRUE(Listed(browser));
    ASSERT_EQ(browser->ItemNames(), std::vector<std::string>{name});
    test_support::BoxNotifier box;
    platform::ui::ScopedNotifier scope(box);
    browser->OnDelete();
    // Draws the whole page, since markup in a tile would be read at painting time and not when the
    // name is stored.
    page->grab();
    ASSERT_EQ(box.texts().size(), 1u);
    // The name appears in the question letter for letter, so it was neither read as markup nor cut
    // short.
    EXPECT_NE(box.last().find(name), std::string::npos) << box.last();
    EXPECT_FALSE(trap.sprung());
}

// Logged in with the demonstration account, the cloud's files are shown and
// played but never deleted.
TEST_F(CloudPageTest, TheDemoAccountDeletesNothing) {
    app::g_demoAccount = 1;
    // Resets the flag even when an ASSERT leaves the test early, because TearDown does not. It is
    // declared before the page, so the page is destroyed while the flag is still set.
    struct Restore {
        ~Restore() { app::g_demoAccount = 0; }
    } restore;
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    ASSERT_GT(browser->ItemCount(), 0);
    auto* button = browser->findChild<controls::PngButton*>("cloudDelete");
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip().toStdString(), Text("Down.Function"));
    notices_.answer_with(platform::ui::NoticeAnswer::kYes);
    browser->SelectRow(0);
    // Calls the method directly, past the disabled button, so the refusal cannot depend on the
    // button alone.
    browser->OnDelete();
    EXPECT_EQ(notices_.last().text, Text("Down.Function"));
    EXPECT_FALSE(browser->busy());
    EXPECT_TRUE(sim_.requests_of("nsp.vfs.rmfile").empty());
    EXPECT_EQ(browser->ItemCount(), 20);
}

// Replies nested deeper than the JSON reader allows are replies the client
// cannot read: a failure on the page, never an exception out of a worker.
TEST_F(CloudPageTest, RepliesNestedPastTheReadersLimitFailOnThePage) {
    // The last argument limits the fault to one reply, so the requests after it are answered
    // normally.
    ASSERT_TRUE(sim_.set_fault("nsp.vfs.getattr", "deep", 0, 1));
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    ASSERT_TRUE(sim_.set_fault("nsp.VFS.lsdir", "deep", 0, 1));
    page->ChooseDevice(1);
    ASSERT_TRUE(Listed(browser));
    EXPECT_EQ(browser->ItemCount(), 0);
    // Unlike a failed connection, the reply did arrive; the reason given is that it could not be
    // read.
    EXPECT_EQ(browser->failure(), "reply not understood");
    page->ChooseDevice(0);
    ASSERT_TRUE(Listed(browser));
    ASSERT_GT(browser->ItemCount(), 0);
    // Without a count the fault stays on, so every removal request from here gets the deep reply
    // and the deletion ends with the failure notice.
    ASSERT_TRUE(sim_.set_fault("nsp.vfs.rmfile", "deep"));
    notices_.answer_with(platform::ui::NoticeAnswer::kYes);
    bool finished = false;
    QObject::connect(browser, &CloudBrowser::DeleteFinished, [&](bool) { finished = true; });
    browser->OnDelete();
    ASSERT_TRUE(WaitWithEvents([&] { return finished; }));
    EXPECT_EQ(notices_.last().text, Text("Http.DelFldTiShi"));
}

// A FIFO where a thumbnail goes (its download failed) is not read: the
// listing ends, without that picture.
TEST_F(CloudPageTest, AThumbnailThatIsNoFileIsNotRead) {
    ASSERT_TRUE(sim_.set_model_json(R"({"cloud_files": {")" + kOddToken +
                                    R"(": {"/ch_0/alarm/": ["only.mp4", "only.jpg"]}}})"));
    // The folder has to exist before the trap can be made in it, and the trap has to carry the
    // name the thumbnail would be saved under.
    std::filesystem::create_directories(cloud::DownloadFolder());
    test_support::FifoTrap trap(cloud::DownloadFolder() / "only.jpg");
    // Set before the page opens, so no download succeeds and nothing can replace the FIFO with a
    // real picture.
    ASSERT_TRUE(sim_.set_fault("download", "http500"));
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    page->ChooseDevice(2);
    ASSERT_TRUE(Listed(browser));
    ASSERT_EQ(browser->ItemNames(), std::vector<std::string>{"only.mp4"});
    EXPECT_FALSE(browser->EntryOfRow(0)->picture_loaded);
    // Painting is a second chance to open the path, after the listing itself.
    page->grab();
    EXPECT_FALSE(trap.sprung());
}

TEST_F(CloudPageTest, TabsAndDeviceChoice) {
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    const size_t listings = sim_.requests_of("nsp.VFS.lsdir").size();
    browser->OnAlarmTab();  // the current tab does nothing
    EXPECT_FALSE(browser->busy());
    browser->OnPlanTab();
    ASSERT_TRUE(Listed(browser));
    EXPECT_EQ(browser->folder(), "/ch_0/normal/");
    EXPECT_EQ(browser->ItemCount(), 3);
    EXPECT_EQ(browser->CountLine().toStdString(), "Devices: 3   Scheduled recordings: 3");
    // The button on show is the one for the other tab: with the scheduled recordings listed, the
    // alarm button is visible and its own is hidden.
    EXPECT_TRUE(browser->findChild<controls::PngButton*>("cloudAlarmTab")->isVisible());
    EXPECT_FALSE(browser->findChild<controls::PngButton*>("cloudPlanTab")->isVisible());
    // One listing for the plan tab, none for the click on the tab that was already current.
    EXPECT_EQ(sim_.requests_of("nsp.VFS.lsdir").size(), listings + 1);

    // Another device: its alarm recordings, though the plan tab was current.
    page->ChooseDevice(1);
    ASSERT_TRUE(Listed(browser));
    EXPECT_EQ(browser->folder(), "/ch_0/alarm/");
    EXPECT_EQ(browser->token(), kOtherToken);
    EXPECT_EQ(app::g_cloudToken, kOtherToken);
    EXPECT_EQ(browser->videos(), 40);
    EXPECT_EQ(browser->ItemCount(), 20);
    browser->OnNextPage();
    ASSERT_TRUE(Listed(browser));
    // 40 recordings make two full pages.
    EXPECT_EQ(browser->ItemCount(), 20);
    // The device chosen last: nothing.
    const size_t after = sim_.requests_of("nsp.VFS.lsdir").size();
    page->ChooseDevice(1);
    EXPECT_FALSE(browser->busy());
    EXPECT_EQ(sim_.requests_of("nsp.VFS.lsdir").size(), after);
}

TEST_F(CloudPageTest, OddNamesAreListedButNothingLeavesTheDownloadFolder) {
    auto page = OpenPage();
    CloudBrowser* browser = page->browser();
    page->ChooseDevice(2);
    // The names in the model are one with an upper-case extension, a pair that climbs out of the
    // folder, and an ordinary pair, so two of the five are videos.
    ASSERT_TRUE(Listed(browser));
    // "odd.MP4" is not a video; "../evil.mp4" is listed without a picture.
    EXPECT_EQ(browser->ItemNames(), (std::vector<std::string>{"../evil.mp4", "ok.mp4"}));
    EXPECT_EQ(browser->videos(), 2);
    EXPECT_FALSE(browser->EntryOfRow(0)->picture_loaded);
    EXPECT_TRUE(browser->EntryOfRow(1)->picture_loaded);
    // Where the picture would have landed if "../" had been followed from the download folder.
    EXPECT_FALSE(std::filesystem::exists(data() / "evil.jpg"));
    const auto files = DownloadedFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), "ok.jpg"), files.end());
    // The picture with the odd path is not even asked for, so the refusal comes before the
    // download and not when the file is saved.
    for (const auto& r : sim_.requests_of("download"))
        EXPECT_EQ(r.target.find("evil"), std::string::npos);
}

TEST_F(CloudPageTest, AFailedListingSaysWhy) {
    auto page = OpenPage();
    // Changed after the page is open: the next listing reads the settings anew, so the first
    // device was still listed through the trusted address.
    config::ClientSettings s = config::settings();
    s.cloud_url = sim_.untrusted_cloud_url();
    config::set_settings(s);
    page->ChooseDevice(1);
    ASSERT_TRUE(Listed(page->browser()));
    // The 20 tiles and the count of the device before are gone, so a failure cannot be taken for
    // the new device's recordings.
    EXPECT_EQ(page->browser()->ItemCount(), 0);
    EXPECT_EQ(page->browser()->videos(), 0);
    EXPECT_NE(page->browser()->failure().find("TLS"), std::string::npos);
    EXPECT_NE(page->browser()->CountLine().toStdString().find("TLS"), std::string::npos)
        << page->browser()->CountLine().toStdString();
}

TEST_F(CloudPageTest, ASpaceTransferErrorStopsTheRefresh) {
    // Cuts the connection of the first space request. This is a transfer error, not an unreadable
    // reply.
    ASSERT_TRUE(sim_.set_fault("nsp.vfs.getattr", "cut", 0, 1));
    auto page = OpenPage();
    EXPECT_TRUE(page->space_error());
    // Three devices have storage, but the refresh ends at the first error, so the other two are
    // not asked and no folder is listed.
    EXPECT_EQ(sim_.requests_of("nsp.vfs.getattr").size(), 1u);
    EXPECT_TRUE(sim_.requests_of("nsp.VFS.lsdir").empty());
    EXPECT_EQ(page->browser()->ItemCount(), 0);
    // The opening's count line all the same.
    EXPECT_EQ(page->browser()->CountLine().toStdString(), "Devices: 3   Alarm recordings: 0");
}

// The bottom row (the page buttons, the bin that deletes the chosen
// recording, the count line) is whole on the page as both screens show it,
// in both languages: each picture button as large as a frame of its
// picture, none cut by the browser's foot or laid over the strip.
TEST_F(CloudPageTest, TheBottomRowIsWholeOnBothScreensInBothLanguages) {
    const struct {
        const char* name;
        const char* file;
        std::string_view skin;
    } languages[] = {{"English", "Language\\SimpEnglish.lang", lang::kEnglishSkinDir},
                     {"Chinese", "Language\\SimpChinese.lang", lang::kChineseSkinDir}};
    // TearDown does not reset the skin folder, so it is kept here and put back after the loop.
    const std::string skin_before = lang::SkinDir();
    for (const auto& language : languages) {
        lang::SetLanguageFile(platform::paths::resource(language.file));
        lang::SetSkinDir(language.skin);
        // A new page for each language, made after the language file and the skin are set, so its
        // texts and button pictures come from them.
        auto page = OpenPage();
        CloudBrowser* browser = page->browser();
        ASSERT_GT(browser->ItemCount(), 0) << "the bin shows with a listed recording";
        for (const QSize screen : {QSize(1920, 1080), QSize(1280, 1024)}) {
            const std::string tag = std::string(language.name) + "-" +
                                    std::to_string(screen.width()) + "x" +
                                    std::to_string(screen.height());
            SCOPED_TRACE(tag);
            // About the main window's whole page there, below its bars.
            page->resize(screen.width(), screen.height() - 100);
            // The buttons are placed in answer to the resize, so their positions are read after
            // the events have run.
            QApplication::processEvents();
            for (const char* name : {"cloudDelete", "cloudPrevPage", "cloudNextPage"}) {
                SCOPED_TRACE(name);
                const auto* button = browser->findChild<controls::PngButton*>(name);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isVisible());
                EXPECT_EQ(button->size(),
                          QSize(button->FrameWidth(), button->ImageSize().height()));
                EXPECT_TRUE(browser->rect().contains(button->geometry()))
                    << button->y() << "+" << button->height() << " in " << browser->height();
                EXPECT_FALSE(button->geometry().intersects(browser->list()->geometry()));
            }
            const QStringList faults = test_support::LookFaults(page.get());
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
            test_support::SaveShot(page.get(), "cloud-page-" + tag);
        }
    }
    lang::SetSkinDir(skin_before);
}

TEST_F(CloudPageTest, FoldingTheListSurvivesAResize) {
    auto page = OpenPage();
    QListWidget* list = page->device_list();
    // Open, the list is 210 wide and the browser starts at 240.
    EXPECT_EQ(list->width(), 210);
    EXPECT_EQ(page->browser()->x(), 240);
    page->ToggleCollapse();
    EXPECT_TRUE(page->collapsed());
    EXPECT_EQ(list->width(), 2);
    // On a page of 1200 by 800 the folded browser is 1167 by 780 at (30, 5). That leaves 3 pixels
    // at the right (30 + 1167 = 1197) and 15 at the bottom (5 + 780 = 785).
    EXPECT_EQ(page->browser()->geometry(), QRect(30, 5, 1200 - 33, 800 - 20));
    // The resize lays the page out again, which must not bring the folded list back to its full
    // width.
    page->resize(1000, 700);
    QApplication::processEvents();
    EXPECT_TRUE(page->collapsed());
    EXPECT_EQ(page->browser()->geometry(), QRect(30, 5, 1000 - 33, 700 - 20));
    page->ToggleCollapse();
    EXPECT_FALSE(page->collapsed());
    // Open again at the new size: 757 by 680 from x 240, ending at 997, so the right margin of 3
    // is the same in both states.
    EXPECT_EQ(page->browser()->geometry(), QRect(240, 5, 1000 - 243, 700 - 20));
}

TEST(TopRightStrip, OpensTheCloudPageOnlyOnLine) {
    platform::ui::RecordingNotifier notices;
    platform::ui::ScopedNotifier scoped(notices);
    lang::SetLanguageFile(platform::paths::resource("Language\\SimpEnglish.lang"));
    test_support::MessageSink main;
    // Belongs to the sink, which deletes it, so there is no delete here. The sink is also where
    // the strip sends its messages.
    auto* strip = new cloud::TopRightStrip(&main);
    strip->setGeometry(0, 0, 130, 40);
    main.show();
    // The button is placed from the right edge: a strip 130 wide puts it at x 65.
    EXPECT_EQ(strip->cloud_button()->pos(), QPoint(130 - 65, 3));
    EXPECT_FALSE(strip->SettingsButton()->isVisible());
    app::g_cloudOnline = 0;
    strip->cloud_button()->click();
    // Off line the click ends in a notice, and the main window hears nothing.
    EXPECT_TRUE(main.received.empty());
    EXPECT_EQ(notices.last().text, lang::GetLangTextUtf8("Local.Tishi"));
    app::g_cloudOnline = 1;
    strip->cloud_button()->click();
    EXPECT_EQ(main.received,
              std::vector<int32_t>{static_cast<int32_t>(platform::ui::Message::kShowCloudPage)});
    // Fixes the number itself, as the comparison above would still pass if the enumerator were
    // given another value.
    EXPECT_EQ(static_cast<int32_t>(platform::ui::Message::kShowCloudPage), 1037);
    EXPECT_TRUE(controls::ControlsWithoutNames(&main).isEmpty());
    // This test has no fixture to clean up after it, so it puts the flag and the language back
    // itself.
    app::g_cloudOnline = 0;
    lang::SetLanguageFile({});
}

}  // namespace
