// The alarm and system message viewers over page files like the push
// servlet's: page math, counters, tabs, and texts shown as text.
#include <QLabel>

#include "corvane/lang/lang_table.h"
#include "corvane/messages/message_tables.h"
#include "corvane/messages/message_viewers.h"
#include "platform/base/text.h"
#include "tests/corvane_messages/messages_fixture.h"

namespace {

using corvane::lang::GetLangText;
using corvane::messages::AlarmMessageViewer;
using corvane::messages::g_alarmMsgs;
using corvane::messages::g_sysMsgs;
using corvane::messages::MessagePager;
using namespace messages_test;

// Feeds hand-written page files to the message viewers and checks what their pagers list and
// count. WriteAlarmPage puts a numbered file where LoadAlarmPage looks for it; loading fills the
// global message table and the pager's list, labels and buttons. Paging with OnNext and OnPrevious
// needs the file of the target page, so tests write all pages before they start. The viewer exists
// before any file is written, and nothing is listed until a Load call.
class ViewerTest : public DataFolderTest {
protected:
    // Writes alarm page `page` of `total` messages (GBK, as the server sends).
    void WriteAlarmPage(int page, int64_t total, int entries, const std::string& title = "报警") {
        std::string doc = "<?xml version=\"1.0\" encoding=\"GBK\"?><SPPacket><Result>0</Result>";
        doc += "<TotalNum>" + std::to_string(total) + "</TotalNum>";
        for (int i = 0; i < entries; ++i) {
            // Numbers run on across pages of 20: the fifth entry of page 3 is 2 * 20 + 4 + 1 = 45.
            const int n = (page - 1) * 20 + i + 1;
            // The title goes in unescaped, so a caller that wants an entity decoded has to write
            // it as one.
            doc += "<MsgGroup MsgTitle=\"" + title + " " + std::to_string(n) +
                   "\" KVID=\"SN0001\" MsgType=\"0\" MsgContent=\"c &amp; &lt;m&gt;\" "
                   "SendTime=\"2026-12-01 00:00:00\"/>";
        }
        doc += "</SPPacket>";
        const auto dir = data() / "AlarmInfo";
        std::filesystem::create_directories(dir);
        // The whole document is converted at the end, so its bytes match the GBK encoding its
        // first line declares.
        test_support::write_text(dir / ("pAlarmInfo" + std::to_string(page) + ".xsf"),
                                 platform::text::utf8_to_gbk(doc));
    }

    AlarmMessageViewer viewer_{nullptr};
    // Refers into viewer_ and must stay declared after it, as members are initialised in order of
    // declaration.
    MessagePager& pager_ = viewer_.alarm_pager();
};

TEST_F(ViewerTest, FortyFiveMessagesMakeThreePagesAndNextStopsAtTheLast) {
    WriteAlarmPage(1, 45, 20);
    WriteAlarmPage(2, 45, 20);
    WriteAlarmPage(3, 45, 5);
    viewer_.LoadAlarmPage(1);
    // 45 messages at 20 to a page fill two pages and leave 5 for a third, so the count rounds up.
    EXPECT_EQ(pager_.page_count(), 3);
    EXPECT_EQ(pager_.list()->count(), 20);
    EXPECT_EQ(pager_.total_label()->text(), GetLangText("ShowAlarm.ALLNUM") + "45");
    // The first page has a text of its own; later pages fill in their first and last message
    // numbers.
    EXPECT_EQ(pager_.range_label()->text(), GetLangText("ShowAlarm.CURNUMOne"));
    EXPECT_TRUE(pager_.next()->isEnabled());

    pager_.OnNext();
    EXPECT_EQ(pager_.range_label()->text(), GetLangText("ShowAlarm.CURNUMThr").arg(21).arg(40));
    pager_.OnNext();
    EXPECT_EQ(pager_.current_page(), 3);
    // The range ends at the total, 45, and not at 60 where a full third page would end.
    EXPECT_EQ(pager_.range_label()->text(), GetLangText("ShowAlarm.CURNUMThr").arg(41).arg(45));
    EXPECT_EQ(pager_.list()->count(), 5);
    EXPECT_EQ(pager_.list()->EntryOf(4)->title, QStringLiteral("报警 45"));
    // One step past the end must change nothing: the page stays at 3 and Next is disabled.
    pager_.OnNext();
    EXPECT_EQ(pager_.current_page(), 3);
    EXPECT_FALSE(pager_.next()->isEnabled());

    pager_.OnPrevious();
    pager_.OnPrevious();
    EXPECT_EQ(pager_.current_page(), 1);
    EXPECT_EQ(pager_.list()->count(), 20);
    pager_.OnPrevious();
    EXPECT_EQ(pager_.current_page(), 1);
    EXPECT_FALSE(pager_.previous()->isEnabled());
}

TEST_F(ViewerTest, SmallTotalsUseTheirOwnCountersAndDisableThePageButtons) {
    struct Case {
        int64_t total;
        const char* key;
    };
    // Both totals fit on one page, yet they use different counter texts, so the choice depends on
    // the total and not only on the number of pages.
    for (const Case c : {Case{7, "ShowAlarm.CURNUMFou"}, Case{15, "ShowAlarm.CURNUMTwo"}}) {
        SCOPED_TRACE(c.total);
        WriteAlarmPage(1, c.total, static_cast<int>(c.total));
        // A new viewer for each case, so no counter or button state is left from the one before.
        AlarmMessageViewer viewer(nullptr);
        viewer.LoadAlarmPage(1);
        MessagePager& pager = viewer.alarm_pager();
        EXPECT_EQ(pager.range_label()->text(), GetLangText(c.key).arg(c.total));
        EXPECT_FALSE(pager.next()->isEnabled());
        EXPECT_FALSE(pager.previous()->isEnabled());
        EXPECT_EQ(pager.list()->count(), c.total);
    }
}

TEST_F(ViewerTest, GbkTextsAndMarkupShowAsText) {
    WriteAlarmPage(1, 1, 1, "客厅 <b>&amp;</b>");
    viewer_.LoadAlarmPage(1);
    ASSERT_EQ(pager_.list()->count(), 1);
    // The entity is decoded once, the tags stay as plain characters, and the closing 1 is the
    // number WriteAlarmPage appends.
    EXPECT_EQ(g_alarmMsgs[0].title, "客厅 <b>&</b> 1");
    const auto entry = pager_.list()->EntryOf(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->content, QStringLiteral("c & <m>"));
    // The sender shown is the KVID attribute of the message.
    EXPECT_EQ(entry->sender, QStringLiteral("SN0001"));
    // With plain text set, Qt does not guess a format and render tags found in the label.
    EXPECT_EQ(pager_.range_label()->textFormat(), Qt::PlainText);
}

TEST_F(ViewerTest, APageListsAtMostATableAndAnUnreadablePageIsSaidNeverShownAsTheLastOne) {
    // More entries than the usual 20 are all listed; the limit is the table's 200, which the next
    // load passes with 230. At 20 to a page 250 messages would need 13 pages, but the count stops
    // at kMaxPushPages.
    WriteAlarmPage(1, 250, 25);
    viewer_.LoadAlarmPage(1);
    EXPECT_EQ(pager_.list()->count(), 25);
    WriteAlarmPage(1, 250, 230);
    viewer_.LoadAlarmPage(1);
    EXPECT_EQ(pager_.list()->count(), 200);
    // Only the downloaded pages can be paged to.
    EXPECT_EQ(pager_.page_count(), corvane::messages::kMaxPushPages);

    // Neither the last page read nor its count stands for a page that did
    // not read, nor a count of zero.
    for (const char* unreadable : {"<SPPacket><TotalNum>3", "<SPPacket><MsgGroup/></SPPacket>"}) {
        SCOPED_TRACE(unreadable);
        // Overwrites page 1, which has just been read with 200 rows. The first text breaks off
        // before its end; the second is complete but gives no total.
        test_support::write_text(data() / "AlarmInfo" / "pAlarmInfo1.xsf", unreadable);
        viewer_.LoadAlarmPage(1);
        EXPECT_EQ(pager_.list()->count(), 0);
        EXPECT_EQ(pager_.range_label()->text(), GetLangText("ShowAlarm.NotLoaded"));
        // Empty rather than a zero, which would claim that there are no messages.
        EXPECT_EQ(pager_.total_label()->text(), QString());
        EXPECT_FALSE(pager_.next()->isEnabled());
    }
}

TEST_F(ViewerTest, TheSystemTabShowsTheSystemViewerWithItsOwnCounters) {
    std::filesystem::create_directories(data() / "SysInfo");
    test_support::write_text(
        data() / "SysInfo" / "pSysInfo1.xsf",
        platform::text::utf8_to_gbk(
            "<?xml version=\"1.0\" encoding=\"GBK\"?><SPPacket><TotalNum>2</TotalNum>"
            "<MsgGroup Title=\"系统通知 &lt;1&gt;\" Content=\"a &amp; b\" SendTime=\"t1\" "
            "Others=\"\"/><MsgGroup Title=\"n2\" Content=\"c\" SendTime=\"t2\" "
            "Others=\"o\"/></SPPacket>"));
    // Fills the system viewer's own pager and g_sysMsgs, separate from the alarm list.
    viewer_.LoadSystemPage(1);
    MessagePager& pager = viewer_.system_viewer().pager();
    EXPECT_EQ(pager.list()->count(), 2);
    EXPECT_EQ(g_sysMsgs[0].title, "系统通知 <1>");
    EXPECT_EQ(g_sysMsgs[1].other, "o");
    EXPECT_EQ(pager.range_label()->text(), GetLangText("Aystem.CURNUMFou").arg(2));

    // Needed for the checks below: isVisible is false for any child of a window that has not been
    // shown.
    viewer_.show();
    viewer_.ShowSystemTab();
    EXPECT_TRUE(viewer_.system_viewer().isVisible());
    EXPECT_FALSE(pager_.list()->isVisible());
    viewer_.ShowAlarmTab();
    EXPECT_FALSE(viewer_.system_viewer().isVisible());
    EXPECT_TRUE(pager_.list()->isVisible());
}

}  // namespace
