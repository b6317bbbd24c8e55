// A double click on a cloud recording fetches it from the cloud file
// service (its own verified HTTPS) and plays it; a fetch that fails, or a
// file that does not play, says why in the player; a listing that names a
// local file or another scheme gets nothing opened and nothing fetched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <cerrno>

#include "corvane/cloud/cloud_browser.h"
#include "corvane/cloud/cloud_paging.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/media_player_control.h"
#include "corvane/net/http_client.h"
#include "platform/base/paths.h"
#include "platform/media/player/player_controls.h"
#include "tests/corvane_cloud/cloud_fixture.h"
#include "tests/corvane_live/player_fixture.h"

namespace {

using cloud_test::kToken;
using corvane::cloud::CloudBrowser;
using player_test::PlayerState;

// The name cloudsim gives recording `i` of a counted folder.
std::string RecordingName(int i) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "20261214_%06d_%04d", (i * 137) % 240000, i);
    return std::string(stem) + ".mp4";
}

QString Text(const char* key) {
    return corvane::lang::GetLangText(key);
}

// The fixed part of a language text that ends in its value ("...: %1").
QString Lead(const char* key) {
    return Text(key).section(QLatin1Char('%'), 0, 0);
}

class CloudPlayerTest : public cloud_test::CloudsimTest {
protected:
    CloudPlayerTest() : cloud_test::CloudsimTest(cloud_test::PlaybackOptions()) {}

    void SetUp() override {
        cloud_test::CloudsimTest::SetUp();
        UseLanguage("Language\\SimpEnglish.lang");
    }
    void TearDown() override {
        corvane::lang::SetLanguageFile({});
        cloud_test::CloudsimTest::TearDown();
    }
    static void UseLanguage(const char* file) {
        corvane::lang::SetLanguageFile(platform::paths::resource(file));
    }

    // A shown browser with the token's alarm folder listed.
    std::unique_ptr<CloudBrowser> ListedBrowser() {
        auto browser = std::make_unique<CloudBrowser>(nullptr);
        browser->resize(1200, 800);
        browser->show();
        browser->ShowDevice(kToken);
        EXPECT_TRUE(player_test::RunUntil([&] { return !browser->busy(); }));
        EXPECT_EQ(browser->ItemCount(), 20);
        return browser;
    }

    // Double-clicks row `row`, as a person does.
    static player_test::Player& DoubleClick(CloudBrowser& browser, int row) {
        QListWidget* list = browser.list();
        const QRect item = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
        return *browser.player()->player();
    }

    // Waits until the player says something that starts with `lead`.
    static bool WaitForMessage(const player_test::Player& player, const QString& lead) {
        return player_test::RunUntil([&] { return player.message().startsWith(lead); });
    }

    size_t Downloads() const {
        size_t videos = 0;
        for (const auto& r : sim_.requests_of("download"))
            videos += r.target.find(".mp4") != std::string::npos;
        return videos;
    }
};

TEST_F(CloudPlayerTest, ADoubleClickFetchesTheRecordingAndPlaysIt) {
    auto browser = ListedBrowser();
    EXPECT_EQ(browser->player()->player()->state(), PlayerState::kEmpty);
    const std::string url = browser->EntryOfRow(2)->url;
    ASSERT_EQ(url.rfind("https://", 0), 0u);

    player_test::Player& player = DoubleClick(*browser, 2);
    EXPECT_TRUE(player.isVisible());
    EXPECT_EQ(player.accessibleName(), Text("Cloud.Player"));
    ASSERT_TRUE(player_test::WaitForPicture(player))
        << "state " << int(player.state()) << ": " << player.message().toStdString();
    EXPECT_TRUE(player_test::RunUntil([&] { return player.duration() >= 3900; }));

    // Fetched once, from the cloud listener, at the listed address.
    std::vector<test_support::CloudsimRequest> fetched;
    for (const auto& r : sim_.requests_of("download"))
        if (url.find(r.target) != std::string::npos) fetched.push_back(r);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].listener, "cloud");
    EXPECT_EQ(fetched[0].method, "GET");
    // The fetched file has no name: the download folder holds thumbnails
    // only.
    for (const auto& e : std::filesystem::directory_iterator(corvane::cloud::DownloadFolder()))
        EXPECT_EQ(e.path().extension(), ".jpg") << e.path();
}

TEST_F(CloudPlayerTest, AFetchThatFailsOrAFileThatDoesNotPlaySaysWhy) {
    const struct {
        const char* fault;
        const char* text;
        QString detail;
    } cases[] = {
        {"http500", "Cloud.FetchFailed", QStringLiteral("status 500")},
        {"cut", "Cloud.FetchFailed",
         QString::fromLatin1(corvane::net::http_error_text(corvane::net::HttpError::kTransfer))},
        {"malformed", "MediaPlayer.CannotPlay", {}},
    };
    auto browser = ListedBrowser();
    for (const char* language : {"Language\\SimpEnglish.lang", "Language\\SimpChinese.lang"}) {
        UseLanguage(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.fault);
            ASSERT_TRUE(sim_.set_fault("download", c.fault, 0, 1));
            player_test::Player& player = DoubleClick(*browser, 3);
            ASSERT_TRUE(WaitForMessage(player, Lead(c.text))) << player.message().toStdString();
            EXPECT_TRUE(player.message().contains(c.detail)) << player.message().toStdString();
            // Nothing of the recording played before stays.
            EXPECT_TRUE(player.picture().isNull());
            EXPECT_EQ(player.duration(), 0);
            EXPECT_EQ(player.controls()->time()->text().toStdString(), "0:00 / 0:00");
            // The next choice plays again.
            DoubleClick(*browser, 4);
            ASSERT_TRUE(player_test::WaitForPlaying(player)) << player.message().toStdString();
            EXPECT_TRUE(player.message().isEmpty());
        }
    }
}

TEST_F(CloudPlayerTest, ADownloadAddressNobodySignedIsNotFetched) {
    ASSERT_TRUE(sim_.set_fault("nsp.VFS.lsdir", "untrusted"));
    auto browser = ListedBrowser();
    player_test::Player& player = DoubleClick(*browser, 0);
    ASSERT_TRUE(WaitForMessage(player, Lead("Cloud.FetchFailed")))
        << player.message().toStdString();
    EXPECT_TRUE(player.message().contains(
        QString::fromLatin1(corvane::net::http_error_text(corvane::net::HttpError::kTls))));
    EXPECT_EQ(Downloads(), 0u);
}

TEST_F(CloudPlayerTest, AListingCannotNameALocalFileOrAnotherScheme) {
    const std::filesystem::path fifo = data() / "listed.fifo";
    std::filesystem::create_directories(data());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> urls = {
        "file:///etc/shadow",       "/dev/zero",
        "file://" + fifo.string(),  fifo.string(),
        "/proc/self/environ",       "http://127.0.0.1:9/clip.mp4",
        "ftp://127.0.0.1/clip.mp4", "https:///etc/shadow"};
    std::string given;
    for (size_t i = 0; i < urls.size(); ++i)
        given +=
            (i ? ", \"" : "\"") + RecordingName(static_cast<int>(i)) + "\": \"" + urls[i] + "\"";
    ASSERT_TRUE(sim_.set_model_json("{\"cloud_file_urls\": {" + given + "}}"));
    auto browser = ListedBrowser();
    for (size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        int row = -1;
        for (int r = 0; r < browser->ItemCount(); ++r)
            if (browser->EntryOfRow(r)->name == RecordingName(static_cast<int>(i))) row = r;
        ASSERT_GE(row, 0);
        ASSERT_EQ(browser->EntryOfRow(row)->url, urls[i]);
        player_test::Player& player = DoubleClick(*browser, row);
        EXPECT_EQ(player.message(), Text("Cloud.NotCloudAddress"));
        EXPECT_EQ(player.state(), PlayerState::kEmpty);
    }
    // Nothing was fetched and the FIFO was never opened for reading.
    QTest::qWait(0);
    EXPECT_EQ(Downloads(), 0u);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) ::close(writer);
}

// One rule for what a listing may name: a thumbnail at a plain http: address
// is fetched no more than a recording there is played, though a server
// answers at that address.
TEST_F(CloudPlayerTest, HttpThumbnailsAndRecordingsFollowTheOneRule) {
    const std::string plain = sim_.account_url() + "files/";
    const std::string http_recording = RecordingName(0);
    const std::string http_picture = RecordingName(1);
    const std::string https_picture = RecordingName(2);
    const std::string given = "\"" + http_recording + "\": \"" + plain + "clip.mp4\", \"" +
                              corvane::cloud::SnapshotName(http_picture) + "\": \"" + plain +
                              "picture.jpg\"";
    ASSERT_TRUE(sim_.set_model_json("{\"cloud_file_urls\": {" + given + "}}"));
    auto browser = ListedBrowser();
    auto row_of = [&](const std::string& name) {
        for (int r = 0; r < browser->ItemCount(); ++r)
            if (browser->EntryOfRow(r)->name == name) return r;
        return -1;
    };
    const corvane::cloud::CloudFileEntry* refused = browser->EntryOfRow(row_of(http_picture));
    const corvane::cloud::CloudFileEntry* kept = browser->EntryOfRow(row_of(https_picture));
    ASSERT_TRUE(refused && kept);
    EXPECT_FALSE(refused->picture_loaded);
    EXPECT_TRUE(refused->thumb_url.empty()) << refused->thumb_url;
    EXPECT_FALSE(std::filesystem::exists(refused->thumb_path)) << refused->thumb_path;
    // The same page's https: pictures came.
    EXPECT_TRUE(kept->picture_loaded);

    player_test::Player& player = DoubleClick(*browser, row_of(http_recording));
    EXPECT_EQ(player.message(), Text("Cloud.NotCloudAddress"));
    EXPECT_EQ(player.state(), PlayerState::kEmpty);
    QTest::qWait(0);
    // Nothing was asked of the plain server.
    for (const auto& r : sim_.requests())
        EXPECT_NE(r.listener, "account") << r.method << " " << r.target;
}

}  // namespace
