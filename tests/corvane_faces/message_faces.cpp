// The pushed message pages as the settings page's message tab shows them:
// the first page of each kind and a later page of each kind. The navigation
// bar's settings button starts the download, the message tab is opened at
// once (and the system tab chosen at once for the system pages), as a
// person does; the page is judged once the download has ended, and again
// after a visit of the tab once the fault is lifted.
#include <QAbstractButton>
#include <QLabel>
#include <algorithm>
#include <string>

#include "corvane/app/shell_state.h"
#include "corvane/lang/lang_table.h"
#include "corvane/messages/message_viewers.h"
#include "corvane/messages/navigation_bar.h"
#include "corvane/settings/system_settings_page.h"
#include "tests/corvane_faces/face_table.h"
#include "tests/support/message_sink.h"

// The folder's files are built as one: this file's helpers keep to a
// namespace of their own.
namespace faces::message_pages {

namespace {

using corvane::lang::GetLangText;
using corvane::messages::MessagePager;

constexpr const char* kAlarmType = "ClientGetPushAlarmInfo";
constexpr const char* kSystemType = "ClientGetPushSysInfo";
constexpr int kPageSize = 20;
// Alarm pages before a system page 2: all of the model's 45 alarms.
constexpr int kAlarmPages = 3;

// The page a face looks at, and what the server holds for user1.
struct MessagePage {
    bool alarm;
    int page;
    int total;
};

// The navigation bar and the settings page, as the main window holds them.
class MessageTab {
public:
    explicit MessageTab(bool alarm) : alarm_(alarm) {
        corvane::app::g_leftTopDialog = &bar_;
        page_.lan_search = [](std::vector<CtpSearchRecord>*) { return true; };
        page_.resize(1280, 968);
        page_.show();
    }
    ~MessageTab() { corvane::app::g_leftTopDialog = nullptr; }
    MessageTab(const MessageTab&) = delete;
    MessageTab& operator=(const MessageTab&) = delete;

    // The settings button and the message tab; the first visit.
    void Open() {
        bar_.OnSettings();
        ShowMessages();
    }
    // Another tab, then the message tab again.
    void Visit() {
        page_.ShowDeviceTab();
        ShowMessages();
    }
    bool WaitForDownload() {
        return ServeUntil([&] { return !bar_.push_download().running(); });
    }
    MessagePager& pager() {
        return alarm_ ? page_.viewer()->alarm_pager() : page_.viewer()->system_viewer().pager();
    }

private:
    void ShowMessages() {
        page_.ShowMessageTab();
        if (alarm_) return;
        auto* tab = page_.viewer()->findChild<QAbstractButton*>(QStringLiteral("systemTab"));
        ASSERT_TRUE(tab);
        tab->click();
    }

    bool alarm_;
    test_support::MessageSink sink_;
    corvane::messages::NavigationBar bar_{&sink_};
    corvane::settings::SystemSettingsPage page_{nullptr};
};

QString Key(const MessagePage& want, const char* name) {
    return GetLangText(std::string(want.alarm ? "ShowAlarm." : "Aystem.") + name);
}

// The server's page, listed whole with its counters.
void ExpectAnswer(MessagePager& pager, const MessagePage& want) {
    const int first = kPageSize * want.page - kPageSize + 1;
    const int last = std::min(kPageSize * want.page, want.total);
    QString range = Key(want, "CURNUMThr").arg(first).arg(last);
    if (want.page == 1) {
        range = want.total >= kPageSize ? Key(want, "CURNUMOne")
                : want.total >= 10      ? Key(want, "CURNUMTwo").arg(want.total)
                                        : Key(want, "CURNUMFou").arg(want.total);
    }
    EXPECT_EQ(pager.range_label()->text().toStdString(), range.toStdString());
    EXPECT_EQ(pager.total_label()->text().toStdString(),
              (Key(want, "ALLNUM") + QString::number(want.total)).toStdString());
    ASSERT_EQ(pager.list()->count(), last - first + 1);
    const auto entry = pager.list()->EntryOf(0);
    ASSERT_TRUE(entry);
    const QString title =
        want.alarm ? QStringLiteral("报警消息 %1") : QStringLiteral("系统通知 %1");
    EXPECT_EQ(entry->title.toStdString(), title.arg(first).toStdString());
}

// Said where the counters go; no count and no page of its own.
void ExpectFailure(MessagePager& pager, const MessagePage& want) {
    const int first = kPageSize * want.page - kPageSize + 1;
    const int last = std::min(kPageSize * want.page, want.total);
    const QString said = want.page == 1
                             ? Key(want, "NotLoaded")
                             : Key(want, "PageNotLoaded").arg(first).arg(last).arg(want.total);
    EXPECT_EQ(pager.range_label()->text().toStdString(), said.toStdString());
    EXPECT_EQ(pager.total_label()->text().toStdString(), "");
    EXPECT_EQ(pager.list()->count(), 0);
}

// Turns to the face's page (page 1 is shown first).
void TurnTo(MessagePager& pager, const MessagePage& want) {
    for (int page = 1; page < want.page; ++page)
        pager.next()->click();
}

void Check(FaceEnv& env, Expect expect, const MessagePage& want,
           const std::function<void()>& lift = {}) {
    MessageTab tab(want.alarm);
    tab.Open();
    ASSERT_TRUE(tab.WaitForDownload());
    MessagePager& pager = tab.pager();
    TurnTo(pager, want);
    if (expect == Expect::kAnswer) {
        ExpectAnswer(pager, want);
    } else {
        ASSERT_EQ(expect, Expect::kFailure);
        ExpectFailure(pager, want);
        // The pages that came stay at hand.
        if (want.page > 1) {
            pager.previous()->click();
            ExpectAnswer(pager, {want.alarm, want.page - 1, want.total});
            pager.next()->click();
        }
    }
    env.Heal();
    if (lift) lift();
    tab.Visit();
    ASSERT_TRUE(tab.WaitForDownload());
    TurnTo(pager, want);
    ExpectAnswer(pager, want);
}

// Only the request of page 2 of `want` meets the fault: the pages asked
// for before it meet a fault of their own type that changes nothing (one of
// its own type wins over the one for every type).
void FaultOnlyOnPageTwo(FaceEnv& env, const MessagePage& want) {
    test_support::Cloudsim& sim = env.sim();
    const Fault& fault = env.fault();
    ASSERT_TRUE(sim.set_fault(kAlarmType, "pad", 0, want.alarm ? 1 : kAlarmPages));
    ASSERT_TRUE(sim.set_fault(kSystemType, "pad", 0, 1));
    ASSERT_TRUE(sim.set_fault("*", fault.mode, fault.delay_ms, 1, kPadBytes));
}

void LiftAll(FaceEnv& env) {
    for (const char* target : {kAlarmType, kSystemType, "*"})
        EXPECT_TRUE(env.sim().set_fault(target, "none")) << target;
}

}  // namespace

}  // namespace faces::message_pages

namespace faces {

std::vector<Face> MessageFaces() {
    using namespace message_pages;
    auto face = [](const char* name, std::vector<std::string> targets,
                   std::function<void(FaceEnv&, Expect)> check) {
        Face made;
        made.name = name;
        made.targets = std::move(targets);
        made.kind = ReplyKind::kList;
        made.check = std::move(check);
        return made;
    };
    return {
        // Every alarm page meets the fault until it is lifted: a page 1
        // that failed before the tab's first visit is asked for again by
        // that visit, and must fail again.
        face("AlarmMessagesFirstPage", {kAlarmType},
             [](FaceEnv& env, Expect expect) {
                 Check(env, expect, {true, 1, 45});
             }),
        face("AlarmMessagesLaterPage", {},
             [](FaceEnv& env, Expect expect) {
                 const MessagePage want{true, 2, 45};
                 FaultOnlyOnPageTwo(env, want);
                 Check(env, expect, want, [&] { LiftAll(env); });
             }),
        face("SystemMessagesFirstPage", {kSystemType},
             [](FaceEnv& env, Expect expect) {
                 Check(env, expect, {false, 1, 7});
             }),
        face("SystemMessagesLaterPage", {},
             [](FaceEnv& env, Expect expect) {
                 const MessagePage want{false, 2, 30};
                 ASSERT_TRUE(env.sim().set_model_json(R"({"system_count": 30})"));
                 FaultOnlyOnPageTwo(env, want);
                 Check(env, expect, want, [&] { LiftAll(env); });
             }),
    };
}

}  // namespace faces
