// The browsers' device choice follows the device list. A page first shown
// before the account's list came lists nothing, and lists the recordings
// (or photos) of the listed devices once the list comes (a device-list
// exchange against cloudsim stores it); a reply that is no list changes
// nothing; the device a person chose stays chosen while the list offers it.
// Off line the choice comes from a LAN search, read again each time the
// page shows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/account/account_requests.h"
#include "corvane/app/program_state.h"
#include "corvane/live/video_control.h"
#include "corvane/recordings/device_filter_box.h"
#include "corvane/recordings/recordings_browser.h"
#include "corvane/recordings/snapshot_browser.h"
#include "tests/corvane_recordings/browsers_fixture.h"
#include "tests/support/cloudsim.h"

namespace recordings_test {
namespace choice_test {

namespace fs = std::filesystem;
using corvane::recordings::DeviceFilterBox;
using corvane::recordings::DeviceSource;

// One browser page of either kind, as the test drives it.
struct Page {
    std::unique_ptr<QWidget> widget;
    std::unique_ptr<QSignalSpy> listed;  // the filter's devices came
    std::function<int()> count;
    std::function<bool()> pending;
    DeviceFilterBox* filter = nullptr;
};

struct PageKind {
    const char* name;
    bool recordings;
};

void PrintTo(const PageKind& kind, std::ostream* os) {
    *os << kind.name;
}

class DeviceChoice : public BrowsersTest, public ::testing::WithParamInterface<PageKind> {
protected:
    // A file of each device below the page's folder (the listing does not
    // decode them).
    void SetUp() override {
        BrowsersTest::SetUp();
        for (const char* sn : {"SN0001", "SN0002"}) {
            fs::create_directories(Path("Record") / sn);
            fs::create_directories(Path("Snapshot") / sn);
            test_support::write_text(Path("Record") / sn / "a.mp4", "a recording");
            test_support::write_text(Path("Snapshot") / sn / "a.jpg", "a photo");
        }
    }

    // The page of the case's kind over its folder, its devices from
    // `source` (the client's own when empty), shown as the main window
    // shows it.
    Page Show(DeviceSource source) {
        Page page;
        if (GetParam().recordings) {
            corvane::recordings::RecordingsBrowserOptions options;
            options.devices = std::move(source);
            options.folder = [this] { return Path("Record"); };
            options.make_video_control =
                [](std::string* error) -> std::unique_ptr<corvane::live::VideoControl> {
                *error = "no video control in this test";
                return nullptr;
            };
            auto browser =
                std::make_unique<corvane::recordings::RecordingsBrowser>(nullptr, options);
            auto* shown = browser.get();
            page.listed = std::make_unique<QSignalSpy>(
                shown, &corvane::recordings::RecordingsBrowser::DevicesListed);
            page.count = [shown] { return shown->FileCount(); };
            page.pending = [shown] { return shown->listing().Pending(); };
            page.widget = std::move(browser);
        } else {
            corvane::recordings::SnapshotBrowserOptions options;
            options.devices = std::move(source);
            options.folder = [this] { return Path("Snapshot"); };
            auto browser = std::make_unique<corvane::recordings::SnapshotBrowser>(nullptr, options);
            auto* shown = browser.get();
            page.listed = std::make_unique<QSignalSpy>(
                shown, &corvane::recordings::SnapshotBrowser::DevicesListed);
            page.count = [shown] { return shown->FileCount(); };
            page.pending = [shown] { return shown->listing().Pending(); };
            page.widget = std::move(browser);
        }
        page.filter = page.widget->findChild<DeviceFilterBox*>();
        page.widget->resize(1000, 700);
        page.widget->show();
        return page;
    }

    // Waits for the filter's next answer after `answers` of them, and for
    // the listing it brings.
    static void Settle(Page& page, int answers) {
        ASSERT_TRUE(WaitFor([&] { return page.listed->count() > answers; }));
        ASSERT_TRUE(WaitFor([&] { return !page.pending(); }));
    }

    static std::vector<std::string> Entries(const Page& page) {
        std::vector<std::string> entries;
        for (int i = 0; i < page.filter->count(); ++i)
            entries.push_back(page.filter->itemText(i).toStdString());
        return entries;
    }

    static void Choose(Page& page, const char* sn) {
        const int index = page.filter->findText(QString::fromLatin1(sn));
        ASSERT_GE(index, 0) << sn;
        page.filter->setCurrentIndex(index);
        emit page.filter->activated(index);
        ASSERT_TRUE(WaitFor([&] { return !page.pending(); }));
    }
};

std::string Remote(const char* sn) {
    return std::string("{\"RemoteID\":\"1\",\"RemoteName\":\"cam\",\"SN\":\"") + sn + "\"}";
}

TEST_P(DeviceChoice, OnLineTheChoiceFollowsEachListThatComes) {
    test_support::Cloudsim sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    corvane::app::g_accountUser = "user1";
    corvane::app::g_accountPwd = "Pass1234";
    corvane::app::g_accountUrl = sim.account_url();
    // The list had not come when the page first showed (asked when made,
    // and again as it shows).
    Page page = Show({});
    ASSERT_NO_FATAL_FAILURE(Settle(page, 1));
    EXPECT_EQ(page.count(), 0);

    // A device-list exchange, as the list's own asking makes it; its
    // answer reaches the page once stored.
    const auto bring_list = [&](const char* fault) {
        ASSERT_TRUE(sim.set_fault("PostRemoteInfoReq", fault));
        const int answers = static_cast<int>(page.listed->count());
        const auto exchange = corvane::account::StartAccountRemoteInfoReq();
        ASSERT_TRUE(WaitFor([&] { return exchange->finished(); }));
        ASSERT_TRUE(exchange->result().stored());
        ASSERT_NO_FATAL_FAILURE(Settle(page, answers));
    };
    ASSERT_NO_FATAL_FAILURE(bring_list("none"));
    EXPECT_EQ(Entries(page),
              (std::vector<std::string>{"SN0001", "SN0002", "NVR0040", "SN0004", "All devices"}));
    EXPECT_EQ(page.filter->currentText(), "All devices");
    EXPECT_EQ(page.count(), 2) << "the list came: its devices' files are listed";

    ASSERT_NO_FATAL_FAILURE(Choose(page, "SN0002"));
    EXPECT_EQ(page.count(), 1);
    // The server's refusal is no list: the choice stays.
    ASSERT_NO_FATAL_FAILURE(bring_list("refuse"));
    EXPECT_EQ(Entries(page).size(), 5u);
    EXPECT_EQ(page.filter->currentText(), "SN0002");
    EXPECT_EQ(page.count(), 1);
    // A new list that still has it keeps it chosen.
    ASSERT_TRUE(sim.set_model_json("{\"devices\":{\"user1\":[" + Remote("SN0007") + "," +
                                   Remote("SN0002") + "]}}"));
    ASSERT_NO_FATAL_FAILURE(bring_list("none"));
    EXPECT_EQ(Entries(page), (std::vector<std::string>{"SN0007", "SN0002", "All devices"}));
    EXPECT_EQ(page.filter->currentText(), "SN0002");
    EXPECT_EQ(page.count(), 1);
    // One without it: all the listed devices.
    ASSERT_TRUE(sim.set_model_json("{\"devices\":{\"user1\":[" + Remote("SN0001") + "]}}"));
    ASSERT_NO_FATAL_FAILURE(bring_list("none"));
    EXPECT_EQ(Entries(page), (std::vector<std::string>{"SN0001", "All devices"}));
    EXPECT_EQ(page.filter->currentText(), "All devices");
    EXPECT_EQ(page.count(), 1);
}

TEST_P(DeviceChoice, OffLineTheChoiceIsReadAgainWhenThePageShows) {
    corvane::app::g_cloudOnline = 0;
    // The LAN search's answers, one an ask: one device when the page is
    // made and first shown, two at its next showing, then a search that
    // could not run.
    const std::vector<std::optional<std::vector<std::string>>> answers = {
        std::vector<std::string>{"SN0001"}, std::vector<std::string>{"SN0001"},
        std::vector<std::string>{"SN0001", "SN0002"}, std::nullopt};
    std::atomic<size_t> asked{0};
    Page page = Show([&]() -> std::optional<std::vector<std::string>> {
        return answers[std::min(asked++, answers.size() - 1)];
    });
    ASSERT_NO_FATAL_FAILURE(Settle(page, 1));
    EXPECT_EQ(page.count(), 1);

    const auto show_again = [&] {
        page.widget->hide();
        const int listed = static_cast<int>(page.listed->count());
        page.widget->show();
        ASSERT_NO_FATAL_FAILURE(Settle(page, listed));
    };
    ASSERT_NO_FATAL_FAILURE(show_again());
    EXPECT_EQ(Entries(page), (std::vector<std::string>{"SN0001", "SN0002", "All devices"}));
    EXPECT_EQ(page.count(), 2) << "the device found since is listed";
    ASSERT_NO_FATAL_FAILURE(show_again());
    EXPECT_EQ(Entries(page), (std::vector<std::string>{"SN0001", "SN0002", "All devices"}))
        << "a search that could not run changes nothing";
    EXPECT_EQ(page.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Pages, DeviceChoice,
                         ::testing::Values(PageKind{"Recordings", true},
                                           PageKind{"Snapshots", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace choice_test
}  // namespace recordings_test
