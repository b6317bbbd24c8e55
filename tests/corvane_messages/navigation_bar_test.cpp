// The navigation bar's page buttons and the push download against cloudsim.
#include <QWidget>
#include <algorithm>
#include <tuple>
#include <vector>

#include "corvane/messages/navigation_bar.h"
#include "corvane/messages/push_pages.h"
#include "platform/ui/messages.h"
#include "tests/corvane_messages/messages_fixture.h"
#include "tests/support/files.h"
#include "tests/support/message_sink.h"

namespace {

using corvane::messages::kMaxPushPages;
using corvane::messages::NavigationBar;
using corvane::messages::PushKind;
using corvane::messages::PushPagePath;
using platform::ui::Message;
using namespace messages_test;

using test_support::MessageSink;

// The exact request for entries `first` to `last`, both counted from 0. Tests compare whole
// strings, so the spacing and spelling are part of the check.
std::string PageBody(const char* type, int first, int last) {
    return std::string("<?xml   version='1.0' encoding=\"gb2312\"?><SPPacket><MsgType>") + type +
           "</MsgType><Version>1.0.1</Version><UserOwer>u1</UserOwer><DevciesType>300</"
           "DevciesType><CurrentFirstNum>" +
           std::to_string(first) + "</CurrentFirstNum><CurrentLastNum>" + std::to_string(last) +
           "</CurrentLastNum></SPPacket>";
}

class NavigationBarTest : public PushServerTest {
protected:
    // Presses the settings button and waits for the download to end.
    void PressSettings() {
        bar_.OnSettings();
        // A failed ASSERT leaves this helper but not the test that called it, so after a timeout
        // the test still runs its own checks.
        ASSERT_TRUE(WaitWithEvents([&] { return !bar_.push_download().running(); }));
    }
    std::vector<std::string> Bodies(const char* type) {
        std::vector<std::string> bodies;
        for (const auto& r : sim_.requests_of(type))
            bodies.push_back(r.body);
        return bodies;
    }

    // The bar is given the sink's address, so the sink is declared first: it is built before the
    // bar and destroyed after it.
    MessageSink sink_;
    NavigationBar bar_{&sink_};
};

TEST_F(NavigationBarTest, FortyFiveAlarmsComeAsThreeExactPagesAndASecondPressSendsNothing) {
    PressSettings();
    // 45 entries at 20 a page need three pages. The last range is not cut to the total: it asks
    // for 40 to 59 although the entries end at 44.
    const std::vector<std::string> expected = {PageBody("ClientGetPushAlarmInfo", 0, 19),
                                               PageBody("ClientGetPushAlarmInfo", 20, 39),
                                               PageBody("ClientGetPushAlarmInfo", 40, 59)};
    EXPECT_EQ(Bodies("ClientGetPushAlarmInfo"), expected);
    EXPECT_EQ(Bodies("ClientGetPushSysInfo"),
              std::vector<std::string>{PageBody("ClientGetPushSysInfo", 0, 19)});
    for (int page = 1; page <= 3; ++page) {
        EXPECT_GT(std::filesystem::file_size(data() / "AlarmInfo" /
                                             ("pAlarmInfo" + std::to_string(page) + ".xsf")),
                  0u);
    }
    EXPECT_FALSE(std::filesystem::exists(data() / "AlarmInfo" / "pAlarmInfo4.xsf"));
    EXPECT_TRUE(std::filesystem::exists(data() / "SysInfo" / "pSysInfo1.xsf"));
    EXPECT_EQ(bar_.push_download().alarm_pages(), 3);
    EXPECT_EQ(bar_.push_download().system_pages(), 1);
    EXPECT_FALSE(bar_.push_download().pending());

    // A page button acts once until another page is chosen; without this step the second press
    // would be ignored and prove nothing about the download.
    bar_.OnHome();
    const size_t before = sim_.requests().size();
    bar_.OnSettings();
    EXPECT_FALSE(bar_.push_download().running());
    ASSERT_TRUE(sim_.wait_for_requests("ClientGetPushAlarmInfo", 3, 1000));
    EXPECT_EQ(sim_.requests().size(), before);
    // Both presses must show the page, though the second one downloads nothing.
    EXPECT_EQ(std::count(sink_.received.begin(), sink_.received.end(),
                         static_cast<int32_t>(Message::kShowSettingsPage)),
              2);
}

TEST_F(NavigationBarTest, ThePageCountFollowsTheTotalUpToTheCap) {
    struct Case {
        int64_t total;
        size_t requests;
    };
    // 40 fills two pages exactly and must not ask for a third; 21 needs a second page for one
    // entry. With 0 the first page is still asked for, as its answer brings the total. 100000
    // would make 5000 pages and meets the cap.
    for (const Case c : {Case{40, 2}, Case{0, 1}, Case{21, 2}, Case{100000, kMaxPushPages}}) {
        SCOPED_TRACE(c.total);
        ASSERT_TRUE(sim_.reset());
        ASSERT_TRUE(sim_.set_model_json(R"({"message_users": ["u1"], "alarm_count": )" +
                                        std::to_string(c.total) + "}"));
        // A bar of its own for each round, because a bar whose download is done asks for nothing
        // more.
        NavigationBar bar(&sink_);
        bar.OnSettings();
        ASSERT_TRUE(WaitWithEvents([&] { return !bar.push_download().running(); }));
        const auto requests = Bodies("ClientGetPushAlarmInfo");
        ASSERT_EQ(requests.size(), c.requests);
        // The last page's range follows from the count: with 2 requests it is 20 * 2 - 20 = 20 to
        // 20 * 2 - 1 = 39.
        EXPECT_EQ(requests.back(), PageBody("ClientGetPushAlarmInfo", int(20 * c.requests - 20),
                                            int(20 * c.requests - 1)));
        // The data folder is not emptied between rounds, so the round with 0 also checks that page
        // 2, left by the round with 40, was removed.
        EXPECT_FALSE(std::filesystem::exists(
            PushPagePath(PushKind::kAlarm, static_cast<int32_t>(c.requests) + 1)));
    }
}

TEST_F(NavigationBarTest, ANewShorterListLeavesNoStalePagesAndLoginClearsThemAll) {
    std::filesystem::create_directories(data() / "AlarmInfo");
    // Page 7 lies beyond the three pages of the new list, so no download overwrites it: it goes
    // only if old pages are removed. The notes file shows that other files in the folder stay.
    test_support::write_text(data() / "AlarmInfo" / "pAlarmInfo7.xsf", "<old/>");
    test_support::write_text(data() / "AlarmInfo" / "notes.txt", "kept");
    PressSettings();
    EXPECT_FALSE(std::filesystem::exists(data() / "AlarmInfo" / "pAlarmInfo7.xsf"));
    EXPECT_TRUE(std::filesystem::exists(data() / "AlarmInfo" / "pAlarmInfo3.xsf"));
    EXPECT_TRUE(std::filesystem::exists(data() / "AlarmInfo" / "notes.txt"));

    corvane::messages::ClearPushPageFolders();
    EXPECT_FALSE(std::filesystem::exists(data() / "AlarmInfo" / "pAlarmInfo1.xsf"));
    EXPECT_FALSE(std::filesystem::exists(data() / "SysInfo" / "pSysInfo1.xsf"));
}

// Page folders that are links lead out of the data folder: no page is
// written, emptied or removed through them.
TEST_F(NavigationBarTest, LinkedPageFoldersAreNeverFollowed) {
    const std::filesystem::path outside = dir_.path() / "outside";
    std::filesystem::create_directories(outside);
    // Page 1 of each kind is a name the download would write; alarm page 7 and system page 2 lie
    // beyond the new lists and would be removed as old.
    const char* kept[] = {"pAlarmInfo1.xsf", "pAlarmInfo7.xsf", "pSysInfo1.xsf", "pSysInfo2.xsf"};
    for (const char* name : kept)
        test_support::write_text(outside / name, "mine");
    std::filesystem::create_directories(data());
    // The links must be in place before the first press, while the data folder has no page folders
    // of its own; creating a link over an existing name fails.
    std::filesystem::create_directory_symlink(outside, data() / "AlarmInfo");
    std::filesystem::create_directory_symlink(outside, data() / "SysInfo");
    PressSettings();
    corvane::messages::ClearPushPageFolders();
    for (const char* name : kept)
        EXPECT_EQ(test_support::read_text(outside / name), "mine") << name;
    // Page 3 is not among the files laid out above, so a page written through the link would show
    // up here as a new file.
    EXPECT_FALSE(std::filesystem::exists(outside / "pAlarmInfo3.xsf"));
}

TEST_F(NavigationBarTest, AFailedFirstPageKeepsTheDownloadPendingForTheNextPress) {
    for (const char* mode : {"empty", "http500", "malformed"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(sim_.reset());
        ASSERT_TRUE(sim_.set_model_json(R"({"message_users": ["u1"]})"));
        // The fault meets one request, without delay, so the second press finds the server working
        // again.
        ASSERT_TRUE(sim_.set_fault("ClientGetPushAlarmInfo", mode, 0, 1));
        NavigationBar bar(&sink_);
        bar.OnSettings();
        ASSERT_TRUE(WaitWithEvents([&] { return !bar.push_download().running(); }));
        // Without a good first page the total is unknown, so pages 2 and 3 are not asked for.
        EXPECT_EQ(Bodies("ClientGetPushAlarmInfo").size(), 1u);
        EXPECT_TRUE(bar.push_download().pending());
        bar.OnHome();
        bar.OnSettings();
        ASSERT_TRUE(WaitWithEvents([&] { return !bar.push_download().running(); }));
        // Requests add up over both presses: the failed one, then pages 1 to 3, make 4.
        EXPECT_EQ(Bodies("ClientGetPushAlarmInfo").size(), 4u);
        EXPECT_FALSE(bar.push_download().pending());
    }
}

// The download is done only once every page it asked for came: each press
// before that asks for the pages that did not come, and only for those.
TEST_F(NavigationBarTest, PagesThatDidNotComeAreAskedForAgainAndOnlyThey) {
    struct Case {
        const char* what;
        // Faults for the first press.
        std::vector<std::tuple<const char*, const char*, int>> faults;
        size_t alarm_first, system_first;  // requests of the first press
        // Totals since the reset, the first press included, not the requests of the second press
        // alone.
        size_t alarm_second, system_second;
    };
    // In the first case the three alarm pages came, so the second press adds one system request: 3
    // and 1 become 3 and 2. In the second case page 3 is still asked for after page 2 failed, and
    // the next press adds page 2 alone: 3 and 1 become 4 and 1.
    const Case cases[] = {
        {"system page 1", {{"ClientGetPushSysInfo", "http500", 1}}, 3, 1, 3, 2},
        // The pages before it meet a fault of their own type that changes
        // nothing; page 2 the one for every type.
        {"alarm page 2",
         {{"ClientGetPushAlarmInfo", "pad", 1},
          {"ClientGetPushSysInfo", "pad", 1},
          {"*", "cut", 1}},
         3,
         1,
         4,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sim_.reset());
        ASSERT_TRUE(sim_.set_model_json(R"({"message_users": ["u1"]})"));
        for (const auto& [target, mode, times] : c.faults)
            ASSERT_TRUE(sim_.set_fault(target, mode, 0, times));
        NavigationBar bar(&sink_);
        bar.OnSettings();
        ASSERT_TRUE(WaitWithEvents([&] { return !bar.push_download().running(); }));
        EXPECT_EQ(Bodies("ClientGetPushAlarmInfo").size(), c.alarm_first);
        EXPECT_EQ(Bodies("ClientGetPushSysInfo").size(), c.system_first);
        EXPECT_TRUE(bar.push_download().pending());
        bar.OnHome();
        bar.OnSettings();
        ASSERT_TRUE(WaitWithEvents([&] { return !bar.push_download().running(); }));
        EXPECT_EQ(Bodies("ClientGetPushAlarmInfo").size(), c.alarm_second);
        EXPECT_EQ(Bodies("ClientGetPushSysInfo").size(), c.system_second);
        EXPECT_FALSE(bar.push_download().pending());
        // Done: nothing more is asked for.
        bar.OnHome();
        bar.OnSettings();
        // Checked at once, without a wait: this press must not even start a download.
        EXPECT_FALSE(bar.push_download().running());
        EXPECT_EQ(sim_.requests().size(), c.alarm_second + c.system_second);
    }
}

TEST_F(NavigationBarTest, APageButtonActsOnceUntilAnotherPageIsChosen) {
    bar_.OnRecords();
    bar_.OnRecords();
    bar_.OnPhotos();
    bar_.OnPhotos();
    bar_.OnHome();
    bar_.OnRecords();
    // Six presses give four messages, as the second of each pair is dropped. Records counts again
    // at the end because other pages were chosen in between.
    const std::vector<int32_t> expected = {static_cast<int32_t>(Message::kShowRecordsPage),
                                           static_cast<int32_t>(Message::kShowPhotosPage),
                                           static_cast<int32_t>(Message::kShowLivePage),
                                           static_cast<int32_t>(Message::kShowRecordsPage)};
    EXPECT_EQ(sink_.received, expected);
    // Records was chosen last, so its button is used up here; the call must allow it again without
    // another page being chosen.
    bar_.SetCloudPageButtonFlags();
    EXPECT_TRUE(bar_.records_allowed());
}

TEST_F(NavigationBarTest, TheButtonsLieWhereTheBarPutsThemAndHaveNames) {
    // Qt holds back the resize event of a hidden widget until it is shown, so the buttons' places
    // are read after showing and running the events.
    sink_.show();
    bar_.resize(400, 40);
    QCoreApplication::processEvents();
    const auto* home = bar_.findChild<QWidget*>(QStringLiteral("homeButton"));
    const auto* settings = bar_.findChild<QWidget*>(QStringLiteral("settingsButton"));
    ASSERT_TRUE(home && settings);
    EXPECT_EQ(home->geometry(), QRect(2, 3, 260, 36));
    // In a bar 400 wide the button ends at 358 + 39 = 397, 3 pixels short of the right edge.
    EXPECT_EQ(settings->geometry(), QRect(358, 3, 39, 36));
    EXPECT_FALSE(home->accessibleName().isEmpty());
}

}  // namespace
