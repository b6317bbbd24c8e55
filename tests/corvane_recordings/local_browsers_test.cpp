// The local browsers over folders of ffmpeg-made recordings and pictures:
// every recording gets its own picture whatever the order, orphans or empty
// pictures around it; delete removes exactly the chosen pair and nothing
// outside the folder; the snapshot preview's two modes; every control has a
// name a screen reader can say.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <map>
#include <set>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/controls/accessible_names.h"
#include "corvane/controls/png_button.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/video_control.h"
#include "corvane/recordings/media_list.h"
#include "corvane/recordings/name_lines.h"
#include "corvane/recordings/recordings_browser.h"
#include "corvane/recordings/snapshot_browser.h"
#include "corvane/recordings/snapshot_preview.h"
#include "tests/corvane_recordings/browsers_fixture.h"
#include "tests/support/painted_texts.h"

namespace recordings_test {
namespace {

namespace fs = std::filesystem;
using corvane::recordings::MediaListing;
using corvane::recordings::RecordingsBrowser;
using corvane::recordings::RecordingsBrowserOptions;
using corvane::recordings::SnapshotBrowser;
using corvane::recordings::SnapshotBrowserOptions;

constexpr const char* kDevA = "DEVA0001";
constexpr const char* kDevB = "DEVB0002";

struct Pair {
    const char* stem;
    const char* colour;
    bool picture;  // false: no picture; the recording is an orphan
    bool empty_picture;
};

// Written in this order, which is not the order of their names.
const Pair kPairs[] = {
    {"DEVA0001/2024-01-03(10-00-00-000)", "red", true, false},
    {"DEVA0001/2024-01-01(10-00-00-000)", "blue", true, false},
    {"DEVA0001/2024-01-02(10-00-00-000)", "lime", true, true},
    {"DEVA0001/2024-01-00(10-00-00-000)", "yellow", false, false},
    {"DEVB0002/mp4cam", "magenta", true, false},
};

class LocalBrowsers : public BrowsersTest {
protected:
    void SetUp() override {
        BrowsersTest::SetUp();
        root_ = Path("Record");
        for (const Pair& p : kPairs) {
            ASSERT_EQ(MakeMp4(root_ / (std::string(p.stem) + ".mp4"), p.colour), "");
            if (p.empty_picture) {
                test_support::write_text(root_ / (std::string(p.stem) + ".jpg"), "");
            } else if (p.picture) {
                ASSERT_EQ(MakeJpeg(root_ / (std::string(p.stem) + ".jpg"), p.colour), "");
            }
        }
        // An orphan picture, capitals, a recording naming both devices.
        ASSERT_EQ(MakeJpeg(root_ / kDevA / "2024-01-01(09-00-00-000).jpg", "white"), "");
        ASSERT_EQ(MakeMp4(root_ / kDevA / "CAPS.MP4", "gray"), "");
        ASSERT_EQ(MakeMp4(root_ / kDevA / (std::string(kDevB) + "-copy.mp4"), "cyan"), "");
        // A link to a recording outside the folder is neither listed nor removed.
        ASSERT_EQ(MakeMp4(Path("outside/secret.mp4"), "black"), "");
        fs::create_symlink(Path("outside/secret.mp4"), root_ / kDevA / "link.mp4");
        fs::create_directory_symlink(Path("outside"), root_ / kDevA / "linkdir");
    }

    RecordingsBrowserOptions Options() {
        RecordingsBrowserOptions options;
        options.devices = [] { return std::vector<std::string>{kDevA, kDevB}; };
        options.folder = [this] { return root_; };
        options.make_video_control =
            [](std::string* error) -> std::unique_ptr<corvane::live::VideoControl> {
            *error = "no video control in this test";
            return nullptr;
        };
        return options;
    }

    // Lists afresh and waits for the rows and every thumbnail.
    void List(RecordingsBrowser& browser) {
        browser.ClearFiles();
        browser.LoadFolder();
        MediaListing& listing = browser.listing();
        ASSERT_TRUE(WaitFor([&] { return !listing.Pending(); }));
        ASSERT_TRUE(WaitFor([&] {
            for (int row = 0; row < listing.Count(); ++row)
                if (!listing.model()->ThumbnailKnown(row)) return false;
            return true;
        }));
    }

    // "stem: thumbnail colour" of every row.
    std::vector<std::string> Rows(RecordingsBrowser& browser) {
        std::vector<std::string> rows;
        MediaListing& listing = browser.listing();
        for (int row = 0; row < listing.Count(); ++row) {
            const auto& e = listing.recordings()[row];
            rows.push_back(fs::relative(e.recording, root_).replace_extension().string() + " " +
                           e.device + " " + ColourOf(listing.model()->Thumbnail(row)));
        }
        return rows;
    }

    fs::path root_;
};

TEST_F(LocalBrowsers, EveryRecordingShowsItsOwnPictureAndDeleteTakesExactlyThatPair) {
    RecordingsBrowser browser(nullptr, Options());
    QSignalSpy listed(&browser, &RecordingsBrowser::DevicesListed);
    ASSERT_TRUE(WaitFor([&] { return listed.count() == 1; }));
    browser.resize(1000, 700);
    browser.show();
    List(browser);
    const std::vector<std::string> expected = {
        "DEVA0001/2024-01-00(10-00-00-000) DEVA0001 none",  // no picture
        "DEVA0001/2024-01-01(10-00-00-000) DEVA0001 0,0,255",
        "DEVA0001/2024-01-02(10-00-00-000) DEVA0001 none",  // empty picture
        "DEVA0001/2024-01-03(10-00-00-000) DEVA0001 255,0,0",
        "DEVA0001/DEVB0002-copy DEVA0001 none",
        "DEVA0001/DEVB0002-copy DEVB0002 none",  // names both devices: listed twice
        "DEVB0002/mp4cam DEVB0002 255,0,255",
    };
    EXPECT_EQ(Rows(browser), expected);
    EXPECT_EQ(browser.findChild<QLabel*>("recordingsCount")->text(), "Recordings: 7");

    // One device: only its recordings.
    auto* filter = browser.findChild<QComboBox*>("recordingsDeviceFilter");
    ASSERT_EQ(filter->count(), 3);
    EXPECT_EQ(filter->currentText(), "All devices");
    filter->setCurrentIndex(1);
    emit filter->activated(1);
    ASSERT_TRUE(WaitFor([&] { return !browser.listing().Pending(); }));
    ASSERT_EQ(browser.listing().Count(), 2);
    EXPECT_EQ(browser.listing().recordings()[1].recording.filename(), "mp4cam.mp4");
    filter->setCurrentIndex(2);
    emit filter->activated(2);
    List(browser);

    // Delete the red one: its recording and its picture go, nothing else.
    auto* list = browser.findChild<corvane::recordings::MediaListView*>("recordingsList");
    list->selectionModel()->select(list->model()->index(3, 0), QItemSelectionModel::Select);
    browser.DeleteSelected();
    ASSERT_TRUE(WaitFor([&] { return !browser.listing().Pending(); }));
    EXPECT_FALSE(fs::exists(root_ / kDevA / "2024-01-03(10-00-00-000).mp4"));
    EXPECT_FALSE(fs::exists(root_ / kDevA / "2024-01-03(10-00-00-000).jpg"));
    EXPECT_EQ(browser.listing().Count(), 6);
    for (const char* kept : {"2024-01-01(10-00-00-000).jpg", "2024-01-01(09-00-00-000).jpg",
                             "2024-01-02(10-00-00-000).mp4", "2024-01-00(10-00-00-000).mp4"})
        EXPECT_TRUE(fs::exists(root_ / kDevA / kept)) << kept;
    EXPECT_EQ(list->selectionModel()->selectedIndexes().size(), 0);

    // "mp4cam.mp4" takes "mp4cam.jpg" with it, not "jpgcam.jpg".
    test_support::write_text(root_ / kDevB / "jpgcam.jpg", "not mine");
    List(browser);
    list->selectionModel()->select(list->model()->index(5, 0), QItemSelectionModel::Select);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return !browser.listing().Pending(); }));
    EXPECT_FALSE(fs::exists(root_ / kDevB / "mp4cam.mp4"));
    EXPECT_FALSE(fs::exists(root_ / kDevB / "mp4cam.jpg"));
    EXPECT_TRUE(fs::exists(root_ / kDevB / "jpgcam.jpg"));
    EXPECT_TRUE(fs::exists(Path("outside/secret.mp4")));
    EXPECT_EQ(notices_.count(), 0u);

    // Delete with nothing listed says so.
    browser.ClearFiles();
    browser.DeleteSelected();
    ASSERT_EQ(notices_.count(), 1u);
    EXPECT_EQ(notices_.last().text, "There are no recordings to delete.");
}

TEST_F(LocalBrowsers, ALinkedFileIsNeverRemoved) {
    // Straight at the delete helper: a link inside the folder and a path
    // that leaves it.
    EXPECT_FALSE(corvane::recordings::RemoveInside(root_, root_ / kDevA / "link.mp4"));
    EXPECT_FALSE(
        corvane::recordings::RemoveInside(root_, root_ / kDevA / "linkdir" / "secret.mp4"));
    EXPECT_FALSE(corvane::recordings::RemoveInside(root_ / kDevA, root_ / kDevB / "mp4cam.mp4"));
    EXPECT_TRUE(fs::exists(Path("outside/secret.mp4")));
    EXPECT_TRUE(fs::exists(root_ / kDevB / "mp4cam.mp4"));
    EXPECT_TRUE(corvane::recordings::RemoveInside(root_, root_ / kDevB / "mp4cam.mp4"));
    EXPECT_FALSE(fs::exists(root_ / kDevB / "mp4cam.mp4"));
}

TEST_F(LocalBrowsers, EveryControlHasANameInBothModes) {
    RecordingsBrowser browser(nullptr, Options());
    browser.resize(1000, 700);
    browser.show();
    EXPECT_EQ(corvane::controls::ControlsWithoutNames(&browser), QStringList());
    browser.ShowRemoteMode();
    EXPECT_TRUE(browser.remote_mode());
    EXPECT_EQ(corvane::controls::ControlsWithoutNames(&browser), QStringList());
    browser.ShowLocalMode();

    // Off line the remote mode is refused and says why.
    corvane::app::g_cloudOnline = 0;
    browser.ShowRemoteMode();
    EXPECT_FALSE(browser.remote_mode());
    ASSERT_EQ(notices_.count(), 1u);
    EXPECT_EQ(notices_.last().text, "This needs a cloud connection; you are working offline.");

    SnapshotBrowser snapshots(
        nullptr, {[] { return std::vector<std::string>{}; }, [this] { return root_; }});
    snapshots.resize(1000, 700);
    snapshots.show();
    EXPECT_EQ(corvane::controls::ControlsWithoutNames(&snapshots), QStringList());
}

// The button of the mode in force is marked (and checked for a screen
// reader); a mode refused leaves the mark where it was.
TEST_F(LocalBrowsers, TheButtonOfTheModeInForceIsMarked) {
    RecordingsBrowser browser(nullptr, Options());
    browser.resize(1000, 700);
    browser.show();
    auto* local = browser.findChild<corvane::controls::PngButton*>("localPlaybackButton");
    auto* remote = browser.findChild<corvane::controls::PngButton*>("remotePlaybackButton");
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    const auto checked = [](corvane::controls::PngButton* button) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        EXPECT_TRUE(face && face->role() == QAccessible::Button && face->state().checkable);
        return face && face->state().checked;
    };
    const struct {
        const char* step;
        bool online;
        std::function<void()> act;
        bool remote_marked;
    } steps[] = {
        {"at the start", true, [] {}, false},
        {"device", true, [&] { remote->click(); }, true},
        {"device again", true, [&] { remote->click(); }, true},
        {"local", true, [&] { local->click(); }, false},
        {"device off line", false, [&] { remote->click(); }, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        corvane::app::g_cloudOnline = s.online ? 1 : 0;
        s.act();
        EXPECT_EQ(browser.remote_mode(), s.remote_marked);
        EXPECT_EQ(checked(remote), s.remote_marked);
        EXPECT_EQ(checked(local), !s.remote_marked);
        // The marked one keeps its pressed look; the other is at rest.
        EXPECT_EQ(remote->FrameIndex(), s.remote_marked ? 2 : 0);
        EXPECT_EQ(local->FrameIndex(), s.remote_marked ? 0 : 2);
    }
}

// A recording's name in the list breaks where a person would break it,
// never inside a number; a name that needs more lines than the row has ends
// in an ellipsis (the row's tooltip and accessible text hold all of it).
TEST(MediaNames, BreakAtSeparatorsAndNeverInsideANumber) {
    const QFontMetrics metrics(QApplication::font());
    const char* const names[] = {
        "2026-01-05(12-30-45-123).mp4",
        "20261214_000137_0001.mp4",
        "Front door 2026-01-05(08-00-00-000).mp4",
        "1234567890123456789012345678901234567890.mp4",
        "客厅摄像机 2026-01-05(12-30-45-123).mp4",
        "averyveryverylongnamewithoutanyseparatoratallinit.mp4",
    };
    for (const char* utf8 : names) {
        const QString name = QString::fromUtf8(utf8);
        for (const int width : {60, 90, 129, 150, 240}) {
            SCOPED_TRACE(testing::Message() << utf8 << " in " << width << " px");
            const QStringList lines = corvane::recordings::NameLines(name, metrics, width, 3);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_LE(lines.size(), 3);
            for (const QString& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
            const bool cut = lines.back().endsWith(QChar(0x2026));
            if (cut) {
                EXPECT_TRUE(name.startsWith(lines.mid(0, lines.size() - 1).join(QString())));
            } else {
                EXPECT_EQ(lines.join(QString()), name);
            }
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                EXPECT_FALSE(lines[i].back().isDigit() && lines[i + 1].front().isDigit())
                    << lines[i].toStdString() << " / " << lines[i + 1].toStdString();
        }
    }
}

// The same in the list as painted: the lines below a row's first one (its
// device and size) never split a number, at the widths the page gives it.
TEST(MediaNames, TheListsRowsShowThemSo) {
    corvane::recordings::MediaListModel model;
    model.Replace({{QStringLiteral("/r/SN0001/2026-01-05(12-30-45-123).mp4"),
                    QStringLiteral("2026-01-05(12-30-45-123).mp4"), QStringLiteral("SN0001"),
                    QStringLiteral("28 KB")}});
    corvane::recordings::MediaListDelegate delegate(&model, QImage());
    for (const int width : {200, 240, 260, 300}) {
        SCOPED_TRACE(width);
        test_support::PaintedTexts row(QSize(width, corvane::recordings::kListItemHeight));
        QPainter painter(&row);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, corvane::recordings::kListItemHeight);
        delegate.paint(&painter, option, model.index(0));
        painter.end();
        const QStringList lines = row.lines().mid(1);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.join(QString()), model.Row(0)->name);
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            EXPECT_FALSE(lines[i].back().isDigit() && lines[i + 1].front().isDigit())
                << lines[i].toStdString() << " / " << lines[i + 1].toStdString();
    }
}

TEST_F(LocalBrowsers, ALateListingNeverReplacesANewerOne) {
    RecordingsBrowser browser(nullptr, Options());
    QSignalSpy listed(&browser, &RecordingsBrowser::DevicesListed);
    ASSERT_TRUE(WaitFor([&] { return listed.count() == 1; }));
    browser.LoadFolder();
    browser.ClearFiles();  // before the walk can have ended
    ASSERT_TRUE(WaitFor([&] { return !browser.listing().Pending(); }));
    EXPECT_EQ(browser.FileCount(), 0);
    browser.LoadFolder();
    ASSERT_TRUE(WaitFor([&] { return !browser.listing().Pending(); }));
    EXPECT_EQ(browser.FileCount(), 7);
}

// The remote search says what is missing before it asks the device.
TEST_F(LocalBrowsers, ARemoteSearchChecksItsChoicesFirst) {
    using corvane::account::g_remoteInfos;
    g_remoteInfos.set_count(2);
    g_remoteInfos.at(0)->SN = "TWELVE01";
    g_remoteInfos.at(0)->ChannelCount = 12;
    g_remoteInfos.at(1)->SN = "SINGLE01";
    g_remoteInfos.at(1)->ChannelCount = 1;
    RecordingsBrowser browser(nullptr, Options());
    browser.resize(1000, 700);
    browser.show();
    browser.ShowRemoteMode();
    browser.Search();
    ASSERT_EQ(notices_.count(), 1u);
    EXPECT_EQ(notices_.last().text, "Please choose a device.");

    browser.AddDeviceChoice({"TWELVE01", 0});
    browser.AddDeviceChoice({"SINGLE01", 1});
    auto* channels = browser.findChild<QComboBox*>("remoteChannelChoice");
    browser.ChooseRemoteDevice(0);
    ASSERT_EQ(channels->count(), 13);
    EXPECT_EQ(channels->itemText(0), "All");
    EXPECT_EQ(channels->itemText(12), "Channel12");
    EXPECT_TRUE(channels->isEnabled());
    browser.ChooseRemoteDevice(1);
    ASSERT_EQ(channels->count(), 1);
    EXPECT_EQ(channels->itemText(0), "Default");
    EXPECT_FALSE(channels->isEnabled());

    // The range offered is searched (no control can be made in this test:
    // the page says the search failed), a start after the end is refused.
    browser.Search();
    ASSERT_EQ(notices_.count(), 2u);
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("SeeVideos.SearchFail"));
    auto* begin = browser.findChild<QDateEdit*>("remoteBeginDate");
    begin->setDate(browser.findChild<QDateEdit*>("remoteEndDate")->date().addDays(1));
    browser.Search();
    ASSERT_EQ(notices_.count(), 3u);
    EXPECT_EQ(notices_.last().text, "The start must be before the end.");
    EXPECT_FALSE(browser.RequestRunning());
    EXPECT_TRUE(browser.results().empty());
}

// The device the choice shows is the one a search goes to, also after the
// main window refilled the choice when the page was shown again.
TEST_F(LocalBrowsers, TheShownDeviceIsTheOneSearched) {
    using corvane::account::g_remoteInfos;
    g_remoteInfos.set_count(3);
    const char* const serials[] = {"FIRST001", "SECOND02", "THIRD003"};
    for (int32_t i = 0; i < 3; ++i) {
        *g_remoteInfos.at(i) = corvane::account::RemoteInfo();
        g_remoteInfos.at(i)->SN = serials[i];
        g_remoteInfos.at(i)->Kind =
            i == 1 ? corvane::account::kKindAccountOnly : corvane::account::kKindOnLan;
    }
    RecordingsBrowser browser(nullptr, Options());
    auto* choice = browser.findChild<QComboBox*>("remoteDeviceChoice");
    auto refill = [&](std::vector<int> listed) {
        browser.ClearDeviceChoices();
        for (const int i : listed)
            browser.AddDeviceChoice({QString::fromLatin1(serials[i]), i});
    };
    refill({0, 1, 2});
    EXPECT_EQ(choice->currentText(), "FIRST001");
    EXPECT_EQ(browser.remote_device().sn, "FIRST001");
    EXPECT_EQ(browser.remote_device().link, "LocalFIRST001") << "on the LAN, as the wall";
    choice->setCurrentIndex(1);
    emit choice->activated(1);
    EXPECT_EQ(browser.remote_device().link, "SECOND02") << "known from the account only";
    refill({0, 1, 2});
    EXPECT_EQ(choice->currentText(), "SECOND02");
    EXPECT_EQ(browser.remote_device().sn, "SECOND02");
    // Gone from the list: the first listed is chosen.
    refill({2, 0});
    EXPECT_EQ(choice->currentText(), "THIRD003");
    EXPECT_EQ(browser.remote_device().sn, "THIRD003");
}

class SnapshotBrowsers : public BrowsersTest {
protected:
    // The page over device A's folder below `root`, shown at a page's size.
    static std::unique_ptr<SnapshotBrowser> ShownBrowser(const fs::path& root) {
        SnapshotBrowserOptions options;
        options.devices = [] { return std::vector<std::string>{kDevA}; };
        options.folder = [root] { return root; };
        auto browser = std::make_unique<SnapshotBrowser>(nullptr, options);
        browser->resize(1000, 700);
        browser->show();
        return browser;
    }
};

TEST_F(SnapshotBrowsers, ListsNonEmptyPicturesAndPreviewsThemFitOrNatural) {
    const fs::path root = Path("Snapshot");
    ASSERT_EQ(MakeJpeg(root / kDevA / "b-small.jpg", "red", "200x100"), "");
    ASSERT_EQ(MakeJpeg(root / kDevA / "a-wide.jpg", "blue", "1920x1080"), "");
    ASSERT_EQ(MakeJpeg(root / kDevA / "CAPS.JPG", "lime"), "");
    test_support::write_text(root / kDevA / "empty.jpg", "");
    test_support::write_text(root / kDevA / "broken.jpg", "not a picture");
    const auto page = ShownBrowser(root);
    SnapshotBrowser& browser = *page;
    ASSERT_TRUE(WaitFor([&] { return browser.FileCount() == 3 && !browser.listing().Pending(); }));
    std::vector<std::string> names;
    for (const auto& e : browser.listing().snapshots())
        names.push_back(e.path.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a-wide.jpg", "b-small.jpg", "broken.jpg"}));
    EXPECT_EQ(browser.findChild<QLabel*>("snapshotsCount")->text(), "Photos: 3");

    using corvane::recordings::PreviewMode;
    auto* preview = browser.preview();
    QSignalSpy ready(&browser, &SnapshotBrowser::PreviewReady);
    auto choose = [&](int row) {
        browser.list()->setCurrentIndex(browser.list()->model()->index(row, 0));
        const int before = ready.count();
        ASSERT_TRUE(WaitFor([&] { return ready.count() > before; }));
    };
    // The small one: fit fills the frame, natural is its own size, centred.
    choose(1);
    EXPECT_EQ(ColourOf(preview->picture()), "255,0,0");
    EXPECT_EQ(preview->PictureRect(), preview->rect());
    const QPoint inside = preview->rect().center();
    QTest::mouseDClick(preview, Qt::LeftButton, {}, inside);
    EXPECT_EQ(preview->mode(), PreviewMode::kNatural);
    EXPECT_EQ(preview->PictureRect().size(), QSize(200, 100));
    EXPECT_EQ(preview->PictureRect().center(), preview->rect().center());
    EXPECT_EQ(ColourOf(preview->grab().toImage().copy(preview->PictureRect())), "255,0,0");
    // Nothing of it stays beside a new, natural-size picture.
    const QImage shown = preview->grab().toImage();
    EXPECT_EQ(ColourOf(shown.copy(0, 0, 20, 20)), "255,255,255");
    QTest::mouseDClick(preview, Qt::LeftButton, {}, inside);
    EXPECT_EQ(preview->mode(), PreviewMode::kFit);

    // The wide one: natural is refused and fit stays.
    choose(0);
    QTest::mouseDClick(preview, Qt::LeftButton, {}, inside);
    EXPECT_EQ(preview->mode(), PreviewMode::kFit);
    EXPECT_EQ(ColourOf(preview->grab().toImage()), "0,0,255");

    // An unreadable one shows nothing.
    choose(2);
    EXPECT_TRUE(preview->picture().isNull());

    // Delete the chosen snapshot: only it goes.
    browser.list()->selectionModel()->select(browser.list()->model()->index(1, 0),
                                             QItemSelectionModel::ClearAndSelect);
    browser.DeleteSelected();
    ASSERT_TRUE(WaitFor([&] { return !browser.listing().Pending(); }));
    EXPECT_FALSE(fs::exists(root / kDevA / "b-small.jpg"));
    EXPECT_TRUE(fs::exists(root / kDevA / "a-wide.jpg"));
    EXPECT_EQ(browser.FileCount(), 2);

    // Delete with nothing selected removes nothing and lists again.
    browser.DeleteSelected();
    ASSERT_TRUE(WaitFor([&] { return !browser.listing().Pending(); }));
    EXPECT_EQ(browser.FileCount(), 2);
    EXPECT_EQ(notices_.count(), 0u);
}

// A row's size is written as every size of the client is.
TEST_F(SnapshotBrowsers, SizesAreWrittenTheClientsOneWay) {
    const fs::path root = Path("Snapshot");
    fs::create_directories(root / kDevA);
    const std::pair<const char*, uintmax_t> files[] = {
        {"a.jpg", 1023}, {"b.jpg", 28 * 1024}, {"c.jpg", 1048576}, {"d.jpg", 1572864}};
    for (const auto& [name, bytes] : files) {
        test_support::write_text(root / kDevA / name, "x");
        fs::resize_file(root / kDevA / name, bytes);
    }
    const auto page = ShownBrowser(root);
    SnapshotBrowser& browser = *page;
    ASSERT_TRUE(WaitFor([&] { return browser.FileCount() == 4 && !browser.listing().Pending(); }));
    std::vector<std::string> sizes;
    for (int row = 0; row < browser.FileCount(); ++row)
        sizes.push_back(browser.listing().model()->Row(row)->size.toStdString());
    EXPECT_EQ(sizes, (std::vector<std::string>{"0 KB", "28 KB", "1.00 MB", "1.50 MB"}));
}

// Before a photo is chosen the preview is not a blank frame: it shows a
// picture sign in the middle and says, in the page's language, how to get
// a photo there; the sign goes once a picture shows.
TEST_F(SnapshotBrowsers, AnEmptyPreviewShowsASignAndWhatToDo) {
    const fs::path root = Path("Snapshot");
    ASSERT_EQ(MakeJpeg(root / kDevA / "photo.jpg", "red", "200x100"), "");
    const auto page = ShownBrowser(root);
    SnapshotBrowser& browser = *page;
    ASSERT_TRUE(WaitFor([&] { return browser.FileCount() == 1 && !browser.listing().Pending(); }));
    auto* preview = browser.preview();
    EXPECT_EQ(preview->EmptyText(), corvane::lang::GetLangText("SEEPHOTOS.NoPreview"));
    EXPECT_FALSE(preview->EmptyText().isEmpty());
    // Pixels that are not the empty frame's colour, only around the middle.
    const auto marked = [&](const QRect& area) {
        const QImage image = preview->grab().toImage();
        const QColor base = preview->palette().color(QPalette::Base);
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) != base) ++count;
        return count;
    };
    QRect middle(0, 0, 200, 140);
    middle.moveCenter(preview->rect().center());
    EXPECT_GT(marked(middle), 200);
    EXPECT_EQ(marked(QRect(0, 0, 40, 40)), 0);

    QSignalSpy ready(&browser, &SnapshotBrowser::PreviewReady);
    browser.list()->setCurrentIndex(browser.list()->model()->index(0, 0));
    ASSERT_TRUE(WaitFor([&] { return ready.count() > 0; }));
    EXPECT_EQ(ColourOf(preview->grab().toImage()), "255,0,0");
}

}  // namespace
}  // namespace recordings_test
