// The recordings page's card search results as a person sees them: every
// name shows whole in the list, without a sideways scroll bar, in both
// languages and at both screen sizes. The device's answer comes from a
// video control of the test.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTreeWidget>

#include "corvane/account/device_tables.h"
#include "corvane/live/video_control.h"
#include "corvane/recordings/record_search.h"
#include "corvane/recordings/recordings_browser.h"
#include "platform/automation/automation.h"
#include "platform/base/byte_order.h"
#include "tests/corvane_recordings/browsers_fixture.h"
#include "tests/support/window_look.h"

namespace recordings_test {
namespace {

namespace am = platform::automation;
using corvane::recordings::kRecordEntryBytes;
using corvane::recordings::kReplyHeadBytes;
using corvane::recordings::RecordingsBrowser;

// A page of `count` recordings, each starting at the widest time a name
// can show: two-digit months, days, hours, minutes and seconds.
am::Bytes WidestPage(int count) {
    am::Bytes reply(kReplyHeadBytes + count * kRecordEntryBytes, 0);
    platform::store_le32(reply.data(), static_cast<uint32_t>(count));
    platform::store_le32(reply.data() + 4, 1);
    platform::store_le32(reply.data() + 8, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        uint8_t* e = reply.data() + kReplyHeadBytes + i * kRecordEntryBytes;
        platform::store_le16(e + 8, 2026);
        e[10] = 12;
        e[11] = static_cast<uint8_t>(10 + i % 19);
        e[12] = 23;
        e[13] = 58;
        e[14] = static_cast<uint8_t>(40 + i % 20);
    }
    return reply;
}

// Answers the search with `page` and every other method with nothing.
class SearchAnswer : public am::Dispatch {
public:
    explicit SearchAnswer(am::Bytes page) : page_(std::move(page)) {}
    std::span<const am::Member> members() const override { return {}; }
    am::Result invoke(am::DispId, am::Kind kind, am::Args) override {
        if (kind == am::Kind::Put) return {};
        return am::Variant(page_);
    }

private:
    am::Bytes page_;
};

class RemoteResults : public BrowsersTest {};

TEST_F(RemoteResults, EveryNameShowsWholeWithoutASidewaysScroll) {
    constexpr int kRows = 30;
    corvane::account::g_remoteInfos.set_count(1);
    corvane::account::RemoteInfo& device = *corvane::account::g_remoteInfos.at(0);
    device = {};
    device.SN = "SN0001";
    device.ChannelCount = 1;
    const struct {
        const char* language;
        QSize page;        // the page's room in the main window
        const char* shot;  // the picture's name
    } cases[] = {
        {"Language\\SimpEnglish.lang", {1700, 900}, "en_1920"},
        {"Language\\SimpEnglish.lang", {1060, 840}, "en_1280"},
        {"Language\\SimpChinese.lang", {1700, 900}, "zh_1920"},
        {"Language\\SimpChinese.lang", {1060, 840}, "zh_1280"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.page.width()));
        corvane::lang::SetLanguageFile(platform::paths::resource(c.language));
        corvane::recordings::RecordingsBrowserOptions options;
        options.devices = [] { return std::vector<std::string>{}; };
        options.folder = [this] { return Path("Record"); };
        options.make_video_control = [](std::string*) {
            return std::make_unique<corvane::live::VideoControl>(
                std::make_unique<SearchAnswer>(WidestPage(kRows)));
        };
        RecordingsBrowser browser(nullptr, options);
        browser.resize(c.page);
        browser.show();
        browser.AddDeviceChoice({QStringLiteral("SN0001"), 0});
        browser.ShowRemoteMode();
        ASSERT_TRUE(browser.remote_mode());
        QSignalSpy finished(&browser, &RecordingsBrowser::RequestFinished);
        browser.findChild<QPushButton*>("remoteSearch")->click();
        ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
        ASSERT_TRUE(finished.at(0).at(0).toBool());

        auto* list = browser.findChild<QTreeWidget*>("remoteResults");
        ASSERT_EQ(list->topLevelItemCount(), kRows);
        QCoreApplication::processEvents();
        test_support::SaveShot(&browser, std::string("remote_results_") + c.shot);
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "a sideways scroll";
        EXPECT_LE(list->header()->sectionSize(0), list->viewport()->width());
        for (int row = 0; row < kRows; ++row) {
            const QTreeWidgetItem* item = list->topLevelItem(row);
            const QString name = item->text(0);
            const int needed = list->fontMetrics().horizontalAdvance(name);
            // The room a row gives its text: the cell less the item's margins.
            const int margin =
                list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
            EXPECT_LE(needed + 2 * margin, list->visualItemRect(item).width())
                << name.toStdString() << " is cut";
        }
    }
}

}  // namespace
}  // namespace recordings_test
