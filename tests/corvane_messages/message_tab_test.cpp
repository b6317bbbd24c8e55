// The settings page's message tab with the navigation bar's download against
// cloudsim: what a visit shows while pages are on their way, when one did
// not come, and that the next visit asks for it again.
#include <QLabel>
#include <memory>
#include <string>

#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/controls/look.h"
#include "corvane/lang/lang_table.h"
#include "corvane/messages/message_viewers.h"
#include "corvane/messages/navigation_bar.h"
#include "corvane/settings/system_settings_page.h"
#include "platform/base/paths.h"
#include "tests/corvane_messages/messages_fixture.h"
#include "tests/support/message_sink.h"

namespace {

using corvane::lang::GetLangText;
using corvane::messages::MessagePager;
using corvane::messages::NavigationBar;
using corvane::settings::SystemSettingsPage;
using namespace messages_test;

constexpr const char* kAlarmType = "ClientGetPushAlarmInfo";
constexpr const char* kSystemType = "ClientGetPushSysInfo";

class MessageTabTest : public PushServerTest {
protected:
    void SetUp() override {
        PushServerTest::SetUp();
        corvane::lang::SetLanguageFile(platform::paths::resource("Language\\SimpEnglish.lang"));
        corvane::app::g_cloudOnline = 1;
        corvane::app::g_leftTopDialog = &bar_;
        page_ = std::make_unique<SystemSettingsPage>(nullptr);
        page_->lan_search = [](std::vector<CtpSearchRecord>*) { return true; };
        page_->resize(1280, 968);
        page_->show();
    }
    void TearDown() override {
        page_.reset();
        corvane::app::g_leftTopDialog = nullptr;
        corvane::app::g_cloudOnline = 0;
        corvane::lang::SetLanguageFile({});
        PushServerTest::TearDown();
    }
    // The settings button, then the message tab at once, as a person does.
    void OpenMessages() {
        bar_.OnSettings();
        page_->ShowMessageTab();
    }
    // Another tab, then the message tab again.
    void VisitAgain() {
        page_->ShowDeviceTab();
        page_->ShowMessageTab();
    }
    void WaitForDownload() {
        ASSERT_TRUE(WaitWithEvents([&] { return !bar_.push_download().running(); }));
    }
    void ClickTab(const char* name) {
        auto* tab = page_->viewer()->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(tab);
        tab->click();
    }
    MessagePager& Alarm() { return page_->viewer()->alarm_pager(); }
    MessagePager& System() { return page_->viewer()->system_viewer().pager(); }
    // Only the request of `kind`'s page 2 meets `mode`: the pages asked for
    // before it meet a fault that changes nothing (a fault of their own
    // type wins over one for every type).
    void FaultOnlyOnPageTwo(const char* type, const char* mode, uint32_t delay_ms = 0) {
        const bool alarm = std::string(type) == kAlarmType;
        ASSERT_TRUE(sim_.set_fault(kAlarmType, "pad", 0, alarm ? 1 : 3));
        ASSERT_TRUE(sim_.set_fault(kSystemType, "pad", 0, 1));
        ASSERT_TRUE(sim_.set_fault("*", mode, delay_ms, 1));
    }

    test_support::MessageSink sink_;
    NavigationBar bar_{&sink_};
    std::unique_ptr<SystemSettingsPage> page_;
};

// Shows a page listed whole: its counters and its first entry.
void ExpectListed(MessagePager& pager, const QString& range, const QString& total, int entries,
                  const QString& first_title) {
    EXPECT_EQ(pager.range_label()->text(), range);
    EXPECT_EQ(pager.total_label()->text(), total);
    ASSERT_EQ(pager.list()->count(), entries);
    const auto entry = pager.list()->EntryOf(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, first_title);
}

TEST_F(MessageTabTest, AVisitWhilePagesAreOnTheirWayHoldsThemAndFillsThemWhenTheyCome) {
    FaultOnlyOnPageTwo(kAlarmType, "delay", 1500);
    OpenMessages();
    for (MessagePager* pager : {&Alarm(), &System()}) {
        EXPECT_EQ(pager->range_label()->text(), GetLangText("DlgWait.Loading"));
        EXPECT_EQ(pager->total_label()->text(), QString());
        EXPECT_EQ(pager->list()->count(), 0);
    }
    ASSERT_TRUE(WaitWithEvents([&] { return Alarm().list()->count() == 20; }));
    ExpectListed(Alarm(), GetLangText("ShowAlarm.CURNUMOne"),
                 GetLangText("ShowAlarm.ALLNUM") + "45", 20, QStringLiteral("报警消息 1"));
    // Page 2 is still on its way (late by the fault): held, the total kept.
    Alarm().OnNext();
    EXPECT_EQ(Alarm().range_label()->text(), GetLangText("DlgWait.Loading"));
    EXPECT_EQ(Alarm().total_label()->text(), GetLangText("ShowAlarm.ALLNUM") + "45");
    EXPECT_EQ(Alarm().list()->count(), 0);
    WaitForDownload();
    ExpectListed(Alarm(), GetLangText("ShowAlarm.CURNUMThr").arg(21).arg(40),
                 GetLangText("ShowAlarm.ALLNUM") + "45", 20, QStringLiteral("报警消息 21"));
    ExpectListed(System(), GetLangText("Aystem.CURNUMFou").arg(7),
                 GetLangText("Aystem.ALLNUM") + "7", 7, QStringLiteral("系统通知 1"));
}

// The tab left and the page gone while its pages are on their way: they
// come all the same, and the next page made shows them without asking again.
TEST_F(MessageTabTest, APageGoneWhileItsPagesAreOnTheirWayLeavesThemToTheNext) {
    ASSERT_TRUE(sim_.set_fault(kAlarmType, "delay", 400));
    OpenMessages();
    EXPECT_EQ(Alarm().range_label()->text(), GetLangText("DlgWait.Loading"));
    page_->ShowDeviceTab();
    page_.reset();
    WaitForDownload();
    EXPECT_FALSE(bar_.push_download().pending());
    page_ = std::make_unique<SystemSettingsPage>(nullptr);
    page_->lan_search = [](std::vector<CtpSearchRecord>*) { return true; };
    page_->ShowMessageTab();
    EXPECT_FALSE(bar_.push_download().running());
    ExpectListed(Alarm(), GetLangText("ShowAlarm.CURNUMOne"),
                 GetLangText("ShowAlarm.ALLNUM") + "45", 20, QStringLiteral("报警消息 1"));
    EXPECT_EQ(sim_.requests().size(), 4u);
}

TEST_F(MessageTabTest, ALaterPageThatDidNotComeIsSaidForItselfAndTheRestStaysUsable) {
    FaultOnlyOnPageTwo(kAlarmType, "http500");
    OpenMessages();
    WaitForDownload();
    Alarm().OnNext();
    EXPECT_EQ(Alarm().range_label()->text(),
              GetLangText("ShowAlarm.PageNotLoaded").arg(21).arg(40).arg(45));
    EXPECT_EQ(Alarm().total_label()->text(), QString());
    EXPECT_EQ(Alarm().list()->count(), 0);
    EXPECT_TRUE(Alarm().previous()->isEnabled());
    EXPECT_TRUE(Alarm().next()->isEnabled());
    Alarm().OnNext();
    ExpectListed(Alarm(), GetLangText("ShowAlarm.CURNUMThr").arg(41).arg(45),
                 GetLangText("ShowAlarm.ALLNUM") + "45", 5, QStringLiteral("报警消息 41"));
    Alarm().OnPrevious();
    Alarm().OnPrevious();
    EXPECT_EQ(Alarm().list()->count(), 20);

    // The next visit asks for page 2 alone.
    VisitAgain();
    WaitForDownload();
    EXPECT_EQ(sim_.requests_of(kAlarmType).size(), 4u);
    EXPECT_EQ(sim_.requests_of(kSystemType).size(), 1u);
    Alarm().OnNext();
    ExpectListed(Alarm(), GetLangText("ShowAlarm.CURNUMThr").arg(21).arg(40),
                 GetLangText("ShowAlarm.ALLNUM") + "45", 20, QStringLiteral("报警消息 21"));
}

TEST_F(MessageTabTest, SystemMessagesThatDidNotComeAreSaidAndComeWhenTheirTabIsChosenAgain) {
    ASSERT_TRUE(sim_.set_fault(kSystemType, "http500"));
    OpenMessages();
    WaitForDownload();
    EXPECT_EQ(System().range_label()->text(), GetLangText("Aystem.NotLoaded"));
    // Choosing its tab asks again: held until the answer (still none) ends.
    ClickTab("systemTab");
    EXPECT_TRUE(page_->viewer()->system_viewer().isVisible());
    EXPECT_EQ(System().range_label()->text(), GetLangText("DlgWait.Loading"));
    WaitForDownload();
    EXPECT_EQ(System().range_label()->text(), GetLangText("Aystem.NotLoaded"));
    EXPECT_EQ(System().total_label()->text(), QString());
    EXPECT_EQ(System().list()->count(), 0);
    // The alarm messages came and are not asked for again.
    EXPECT_EQ(Alarm().total_label()->text(), GetLangText("ShowAlarm.ALLNUM") + "45");

    ASSERT_TRUE(sim_.set_fault(kSystemType, "none"));
    ClickTab("alarmTab");
    ClickTab("systemTab");
    WaitForDownload();
    ExpectListed(System(), GetLangText("Aystem.CURNUMFou").arg(7),
                 GetLangText("Aystem.ALLNUM") + "7", 7, QStringLiteral("系统通知 1"));
    EXPECT_EQ(sim_.requests_of(kAlarmType).size(), 3u);
}

// What the counters say fits where they stand, in both languages, on the
// settings page of a 1280 and a 1920 pixel wide screen.
TEST_F(MessageTabTest, TheCountersTextsFitBesideThePageButtons) {
    for (const char* file : {"SimpEnglish.lang", "SimpChinese.lang"}) {
        corvane::lang::SetLanguageFile(platform::paths::resource(std::string("Language\\") + file));
        for (const int width : {1280, 1920}) {
            SCOPED_TRACE(std::string(file) + " " + std::to_string(width));
            auto viewer = std::make_unique<corvane::messages::AlarmMessageViewer>(nullptr);
            // In the program's own font.
            viewer->setFont(corvane::controls::look::Font());
            viewer->resize(width - 187, 900);
            viewer->show();
            for (MessagePager* pager : {&viewer->alarm_pager(), &viewer->system_viewer().pager()}) {
                const bool alarm = pager == &viewer->alarm_pager();
                if (!alarm) viewer->ShowSystemTab();
                QCoreApplication::processEvents();
                const QString range =
                    GetLangText(alarm ? "ShowAlarm.PageNotLoaded" : "Aystem.PageNotLoaded")
                        .arg(181)
                        .arg(200)
                        .arg(200);
                const std::filesystem::path dir = data() / (alarm ? "AlarmInfo" : "SysInfo");
                const std::string name = alarm ? "pAlarmInfo" : "pSysInfo";
                std::filesystem::create_directories(dir);
                test_support::write_text(dir / (name + "1.xsf"),
                                         "<SPPacket><TotalNum>200</TotalNum></SPPacket>");
                pager->LoadPage(1);
                for (int i = 1; i < 10; ++i)
                    pager->OnNext();
                // Page 10 was never written: it did not come.
                EXPECT_EQ(pager->range_label()->text(), range);
                for (const QLabel* label : {pager->range_label(), pager->total_label()}) {
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                        << label->text().toStdString();
                }
                EXPECT_GT(pager->range_label()->x(), pager->next()->geometry().right());
                std::filesystem::remove(dir / (name + "1.xsf"));
                pager->LoadPage(1);
                const QString first =
                    GetLangText(alarm ? "ShowAlarm.NotLoaded" : "Aystem.NotLoaded");
                EXPECT_EQ(pager->range_label()->text(), first);
                EXPECT_LE(pager->range_label()->fontMetrics().horizontalAdvance(first),
                          pager->range_label()->width());
            }
        }
    }
}

}  // namespace
