// The recordings browser's remote mode against devsim in network
// namespaces, with the real video control loaded by its ProgID as the
// client does. Through NATs: a search lists the first 50 of the device's
// recordings, the page buttons wait while a request runs, the next pages
// follow (the last one asking for the rest), and a double click plays a
// recording in the control's own playback window. On a LAN without any
// rendezvous server, as the wall reaches such a device: the search with the
// range the page offers finds the last day's recordings and no older one,
// one of them plays, and a device that does not answer is said so.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

#include <cstdlib>
#include <set>

#include "corvane/account/device_tables.h"
#include "corvane/live/video_control.h"
#include "corvane/recordings/media_list.h"
#include "corvane/recordings/recordings_browser.h"
#include "tests/corvane_recordings/browsers_fixture.h"
#include "tests/support/network_lab.h"
#include "tests/support/thread_in_namespace.h"
#include "tests/support/wait.h"
#include "tests/veltro_device/device_lab.h"

namespace recordings_test {
namespace {

using corvane::recordings::RecordingsBrowser;
using veltro_device_test::DeviceLab;

constexpr int kRecordings = 120;
constexpr int kRequestDeadlineMs = 60000;

std::string Bin(const std::string& name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

int ColourCount(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> seen;
    for (int y = 0; y < rgb.height() && seen.size() < 1000; y += 2)
        for (int x = 0; x < rgb.width(); x += 2)
            seen.insert(rgb.pixel(x, y) & 0xFFFFFFu);
    return static_cast<int>(seen.size());
}

// The middle of the browser's playback window: the picture, away from its
// tool bar.
QImage PlaybackPicture(RecordingsBrowser& browser) {
    QWidget* control = browser.video_control()->widget();
    const QRect r = control->rect();
    return control->grab(QRect(r.width() / 4, r.height() / 4, r.width() / 2, r.height() / 2))
        .toImage();
}

// Plays result `row` and waits for its moving picture.
void ExpectRowPlays(RecordingsBrowser& browser, int row) {
    ASSERT_NE(browser.video_control()->widget(), nullptr);
    EXPECT_LT(ColourCount(PlaybackPicture(browser)), 50);
    browser.PlayResult(row);
    QImage first;
    ASSERT_TRUE(WaitFor(
        [&] {
            first = PlaybackPicture(browser);
            return ColourCount(first) > 100;
        },
        kRequestDeadlineMs))
        << "no picture of the recording";
    EXPECT_TRUE(WaitFor([&] { return PlaybackPicture(browser) != first; }, 10000))
        << "the picture stands still";
}

// Runs the request `press` starts: the buttons wait while it runs (a page
// pressed meanwhile is ignored). True when it ended and listed rows.
bool Request(RecordingsBrowser& browser, QSignalSpy& finished, const std::function<void()>& press) {
    auto* search = browser.findChild<QPushButton*>("remoteSearch");
    auto* next = browser.findChild<QPushButton*>("remoteNextPage");
    const int before = finished.count();
    press();
    EXPECT_TRUE(browser.RequestRunning());
    EXPECT_FALSE(search->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    const int pages_before = browser.paging().page;
    browser.NextPage();
    EXPECT_EQ(browser.paging().page, pages_before);
    EXPECT_TRUE(WaitFor([&] { return finished.count() > before; }, kRequestDeadlineMs));
    EXPECT_FALSE(browser.RequestRunning());
    EXPECT_TRUE(search->isEnabled());
    return finished.count() > before && finished.last().at(0).toBool();
}

QDateTime Shown(RecordingsBrowser& browser, const char* date, const char* time) {
    return QDateTime(browser.findChild<QDateEdit*>(date)->date(),
                     browser.findChild<QTimeEdit*>(time)->time());
}

QDateTime StartOf(const corvane::recordings::RemoteRecord& r) {
    return QDateTime(QDate(r.start.year, r.start.month, r.start.day),
                     QTime(r.start.hour, r.start.minute, r.start.second));
}

class RemoteRecordings : public BrowsersTest {};

TEST_F(RemoteRecordings, SearchesPagesAndPlaysTheDevicesRecordings) {
    REQUIRE_NETWORK_LAB();
    DeviceLab lab;
    lab.set_device_args({"--p2p-recordings", std::to_string(kRecordings)});
    std::string error;
    ASSERT_TRUE(lab.up(veltro_device_test::Road::kUdp, &error)) << error;
    test_support::ThreadInNamespace client(lab.client_netns());
    ASSERT_TRUE(client.entered());

    using corvane::account::g_remoteInfos;
    g_remoteInfos.set_count(1);
    corvane::account::RemoteInfo& device = *g_remoteInfos.at(0);
    device.SN = veltro_device_test::kSerial;
    device.Server = lab.server();
    device.ViewUser = veltro_device_test::kUser;
    device.ViewUserPwd = veltro_device_test::kPassword;
    device.ChannelCount = 4;
    device.Kind = corvane::account::kKindAccountOnly;

    corvane::recordings::RecordingsBrowserOptions options;
    options.devices = [] { return std::vector<std::string>{}; };
    options.folder = [this] { return Path("Record"); };
    RecordingsBrowser browser(nullptr, options);
    browser.resize(1100, 700);
    browser.show();
    browser.AddDeviceChoice({QString::fromLatin1(veltro_device_test::kSerial), 0});
    browser.ChooseRemoteDevice(0);
    EXPECT_EQ(browser.remote_device().server, lab.server());
    browser.ShowRemoteMode();
    ASSERT_TRUE(browser.remote_mode());
    ASSERT_NE(browser.video_control(), nullptr) << browser.video_error().toStdString();
    browser.findChild<QDateEdit*>("remoteBeginDate")->setDate(QDate(2000, 1, 1));
    browser.findChild<QDateEdit*>("remoteEndDate")->setDate(QDate(2099, 12, 31));

    QSignalSpy finished(&browser, &RecordingsBrowser::RequestFinished);
    auto* search = browser.findChild<QPushButton*>("remoteSearch");
    auto* next = browser.findChild<QPushButton*>("remoteNextPage");
    auto request = [&](const std::function<void()>& press) {
        return Request(browser, finished, press);
    };

    ASSERT_TRUE(request([&] { search->click(); }));
    EXPECT_EQ(browser.paging().new_search, 1);
    EXPECT_EQ(browser.paging().total, kRecordings);
    EXPECT_EQ(browser.paging().first, 1);
    ASSERT_EQ(browser.results().size(), 50u);
    ASSERT_TRUE(request([&] { next->click(); }));
    EXPECT_EQ(browser.paging().new_search, 0);
    EXPECT_EQ(browser.paging().first, 51);
    EXPECT_EQ(browser.results().size(), 50u);
    // The last page asks for the 20 that are left.
    ASSERT_TRUE(request([&] { next->click(); }));
    EXPECT_EQ(browser.paging().record_count, 20);
    EXPECT_EQ(browser.results().size(), 20u);

    // The same search again is not new, and starts at the first page.
    ASSERT_TRUE(request([&] { search->click(); }));
    EXPECT_EQ(browser.paging().new_search, 0);
    EXPECT_EQ(browser.paging().first, 1);
    ASSERT_EQ(browser.results().size(), 50u);
    ASSERT_TRUE(browser.results()[0].Playable());

    // A double click plays the first recording in the control's window.
    ExpectRowPlays(browser, 0);
}

TEST_F(RemoteRecordings, OnTheLanTheOfferedRangeFindsTheLastDayAndOnePlays) {
    REQUIRE_NETWORK_LAB();
    constexpr const char* kLanSerial = "DEVREC000001";
    constexpr const char* kLanPassword = "card-pw";
    constexpr int kRecent = 3;
    // Only the device's own answer on the LAN: no rendezvous server exists.
    test_support::write_text(Path("config") / "halvex.ini", "[P2P]\nUpnp=0\n");
    netlab::LabOptions options = netlab::LabOptions::lan(1);
    options.prefix = "device" + std::to_string(::getpid()) + "r";
    std::string error;
    auto lab = netlab::Lab::up(options, &error);
    ASSERT_TRUE(lab) << error;
    const std::string log = Path("devsim.log").string();
    auto devsim = lab->spawn(
        "dev1",
        {Bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip", lab->value("DEV1_IP"), "--p2p",
         "--serial", kLanSerial, "--password", kLanPassword, "--p2p-clip",
         veltro_device_test::device_clip(), "--p2p-recordings", "6", "--p2p-recent-recordings",
         std::to_string(kRecent), "--p2p-search-by-time"},
        log, &error);
    ASSERT_TRUE(devsim) << error;
    ASSERT_TRUE(test_support::wait_until(
        [&] { return test_support::read_text(log).find("p2p port") != std::string::npos; },
        kRequestDeadlineMs))
        << test_support::read_text(log);
    test_support::ThreadInNamespace client(lab->netns("client"));
    ASSERT_TRUE(client.entered());

    using corvane::account::g_remoteInfos;
    g_remoteInfos.set_count(2);
    for (int32_t i = 0; i < 2; ++i) {
        corvane::account::RemoteInfo& r = *g_remoteInfos.at(i);
        r = corvane::account::RemoteInfo();
        // The second is listed on the LAN but gone.
        r.SN = i == 0 ? kLanSerial : "DEVREC000099";
        r.ViewUser = "admin";
        r.ViewUserPwd = kLanPassword;
        r.ChannelCount = 1;
        r.Kind = corvane::account::kKindOnLan;
        r.OnLan = 1;
        r.State = 1;
    }

    corvane::recordings::RecordingsBrowserOptions browser_options;
    browser_options.devices = [] { return std::vector<std::string>{}; };
    browser_options.folder = [this] { return Path("Record"); };
    RecordingsBrowser browser(nullptr, browser_options);
    browser.resize(1100, 700);
    browser.show();
    browser.AddDeviceChoice({QString::fromLatin1(kLanSerial), 0});
    browser.AddDeviceChoice({QStringLiteral("DEVREC000099"), 1});
    // The device shown first is the one searched.
    EXPECT_EQ(browser.remote_device().link, std::string("Local") + kLanSerial)
        << "the link the wall uses";
    browser.ShowRemoteMode();
    ASSERT_TRUE(browser.remote_mode());
    ASSERT_NE(browser.video_control(), nullptr) << browser.video_error().toStdString();

    // The range offered: the last day, up to the end of today.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime begin = Shown(browser, "remoteBeginDate", "remoteBeginTime");
    const QDateTime end = Shown(browser, "remoteEndDate", "remoteEndTime");
    EXPECT_LE(begin, now.addSecs(-23 * 3600));
    EXPECT_GE(begin, now.addDays(-2));
    EXPECT_EQ(end, QDateTime(now.date(), QTime(23, 59, 59)));

    QSignalSpy finished(&browser, &RecordingsBrowser::RequestFinished);
    auto search = [&] {
        return Request(browser, finished,
                       [&] { browser.findChild<QPushButton*>("remoteSearch")->click(); });
    };
    ASSERT_TRUE(search()) << test_support::read_text(log);
    const std::vector<corvane::recordings::RemoteRecord> found = browser.results();
    EXPECT_GE(found.size(), static_cast<size_t>(kRecent)) << "the last hour's recordings";
    for (const auto& r : found) {
        EXPECT_GE(StartOf(r), begin) << r.RowName();
        EXPECT_LE(StartOf(r), end) << r.RowName();
    }
    const auto* count = browser.findChild<QLabel*>("remoteResultsCount");
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->text(), corvane::recordings::CountText("SeeVideos.RemoteNum",
                                                            static_cast<int>(found.size())));

    // Everything the card holds: what the offered range left out is older.
    browser.findChild<QDateEdit*>("remoteBeginDate")->setDate(QDate(2000, 1, 1));
    ASSERT_TRUE(search());
    const std::vector<corvane::recordings::RemoteRecord> all = browser.results();
    EXPECT_EQ(all.size(), 6u + kRecent);
    size_t older = 0;
    for (const auto& r : all)
        older += StartOf(r) < begin ? 1 : 0;
    EXPECT_EQ(all.size() - older, found.size());
    EXPECT_GE(older, 4u);

    // The newest recording plays in the page's own control.
    ExpectRowPlays(browser, static_cast<int>(all.size()) - 1);

    // A device that does not answer: the page says so.
    const size_t notices_before = notices_.count();
    browser.ChooseRemoteDevice(1);
    EXPECT_FALSE(search());
    EXPECT_TRUE(browser.results().empty());
    ASSERT_GT(notices_.count(), notices_before);
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("SeeVideos.SearchFail"));
    EXPECT_EQ(count->text(), corvane::lang::GetLangText("SeeVideos.NoAnswer"));
}

}  // namespace
}  // namespace recordings_test
