// The recordings browser's remote mode against devsim through NATs in
// network namespaces, with the real video control loaded by its ProgID as
// the client does: a search lists the first 50 of the device's recordings,
// the page buttons wait while a request runs, the next pages follow (the
// last one asking for the rest), and a double click plays a recording in
// the control's own playback window.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <set>

#include "corvane/account/device_tables.h"
#include "corvane/live/video_control.h"
#include "corvane/recordings/recordings_browser.h"
#include "tests/corvane_recordings/browsers_fixture.h"
#include "tests/support/network_lab.h"
#include "tests/support/thread_in_namespace.h"
#include "tests/veltro_device/device_lab.h"

namespace recordings_test {
namespace {

using corvane::recordings::RecordingsBrowser;
using veltro_device_test::DeviceLab;

constexpr int kRecordings = 120;
constexpr int kRequestDeadlineMs = 60000;

int ColourCount(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> seen;
    for (int y = 0; y < rgb.height() && seen.size() < 1000; y += 2)
        for (int x = 0; x < rgb.width(); x += 2)
            seen.insert(rgb.pixel(x, y) & 0xFFFFFFu);
    return static_cast<int>(seen.size());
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
        const int before = finished.count();
        press();
        // One request at a time: the buttons wait for it.
        EXPECT_TRUE(browser.RequestRunning());
        EXPECT_FALSE(search->isEnabled());
        EXPECT_FALSE(next->isEnabled());
        const int pages_before = browser.paging().page;
        browser.NextPage();  // ignored while the request runs
        EXPECT_EQ(browser.paging().page, pages_before);
        EXPECT_TRUE(WaitFor([&] { return finished.count() > before; }, kRequestDeadlineMs));
        EXPECT_FALSE(browser.RequestRunning());
        EXPECT_TRUE(search->isEnabled());
        return finished.count() > before && finished.last().at(0).toBool();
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
    QWidget* control = browser.video_control()->widget();
    ASSERT_NE(control, nullptr);
    // The middle of the playback window: the picture, away from its tool bar.
    auto picture = [control] {
        const QRect r = control->rect();
        return control->grab(QRect(r.width() / 4, r.height() / 4, r.width() / 2, r.height() / 2))
            .toImage();
    };
    EXPECT_LT(ColourCount(picture()), 50);
    browser.PlayResult(0);
    QImage first;
    ASSERT_TRUE(WaitFor(
        [&] {
            first = picture();
            return ColourCount(first) > 100;
        },
        kRequestDeadlineMs))
        << "no picture of the recording";
    EXPECT_TRUE(WaitFor([&] { return picture() != first; }, 10000)) << "the picture stands still";
}

}  // namespace
}  // namespace recordings_test
