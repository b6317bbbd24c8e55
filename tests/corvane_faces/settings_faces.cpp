// The settings pages' account requests as a person sees them: the push
// subscription's state and its change, the cloud storage application, the
// basic page's rename and password changes, the device list's delete and
// factory password, and the settings page's activation. Each page is made
// offscreen over the one cloudsim, driven by its buttons, and judged against
// the fault and against what the server holds afterwards.
#include <json/json.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <algorithm>
#include <memory>
#include <optional>

#include "corvane/account/account_requests.h"
#include "corvane/account/device_tables.h"
#include "corvane/account/storage_replies.h"
#include "corvane/app/program_state.h"
#include "corvane/controls/png_button.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devsettings/basic_page.h"
#include "corvane/devsettings/cloud_storage_page.h"
#include "corvane/devsettings/push_subscription_page.h"
#include "corvane/devsettings/settings_context.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/facade_control.h"
#include "corvane/settings/system_settings_page.h"
#include "corvane/shell/wait_box.h"
#include "tests/corvane_devsettings/scripted_facade.h"
#include "tests/corvane_faces/face_table.h"

namespace faces {

namespace settings_pages {
namespace {

namespace ds = corvane::devsettings;
namespace dev = corvane::devices;
using corvane::account::g_remoteInfos;

// How often a wait asks cloudsim again.
constexpr uint32_t kServerLookMs = 50;
// A second click comes this long into a slow change, when the wait box
// stands over the page.
constexpr int kSecondClickMs = 1200;

std::string Text(std::string_view key) {
    return corvane::lang::GetLangTextUtf8(key);
}

Json::Value Model(FaceEnv& env) {
    Json::Value model;
    const std::optional<std::string> body = env.sim().control("GET", "model");
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(body && reader->parse(body->data(), body->data() + body->size(), &model, &errors))
        << errors;
    return model;
}

// user1's device `sn` as the server holds it (null when it has none).
Json::Value ServerDevice(FaceEnv& env, const std::string& sn) {
    const Json::Value model = Model(env);
    for (const Json::Value& d : model["devices"]["user1"])
        if (d["SN"].asString() == sn) return d;
    return Json::Value();
}

// Serves the GUI thread until `done`, asking it only every kServerLookMs
// (it asks cloudsim).
bool ServeUntilServer(const std::function<bool()>& done, uint32_t limit_ms = 30000) {
    QElapsedTimer since;
    since.start();
    return ServeUntil(
        [&] {
            if (since.elapsed() < kServerLookMs) return false;
            since.restart();
            return done();
        },
        limit_ms);
}

// Until the server has answered every request of `msg_type`: a reply past
// the exchange's time-out makes its change after the page gave up.
bool Served(FaceEnv& env, const char* msg_type) {
    return ServeUntilServer([&] {
        for (const test_support::CloudsimRequest& r : env.sim().requests_of(msg_type))
            if (r.server_us == 0) return false;
        return true;
    });
}

// Whether the server had answered `change` before `asked` came in.
bool AnsweredBefore(const test_support::CloudsimRequest& change,
                    const test_support::CloudsimRequest& asked) {
    return change.server_us != 0 && change.at_ms + change.server_us / 1000 + 1 <= asked.at_ms;
}

// The last of `msg_type`'s requests (one must have come).
test_support::CloudsimRequest Last(FaceEnv& env, const char* msg_type) {
    const auto all = env.sim().requests_of(msg_type);
    return all.empty() ? test_support::CloudsimRequest{} : all.back();
}

bool WaitBoxShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<corvane::shell::CDlgWait*>(w) && w->isVisible()) return true;
    return false;
}

// What a person sees of a change while it is out: the page held, and under
// the slow reply (longer than a second) the wait box.
struct HeldLook {
    bool held = true;
    bool boxed = false;
    void Look(bool out, bool controls_enabled) {
        if (!out) return;
        held = held && !controls_enabled;
        boxed = boxed || WaitBoxShown();
    }
    void Judge(const Fault& fault) const {
        EXPECT_TRUE(held) << "a control stayed usable while the request was out";
        if (fault.mode == std::string("delay") && fault.delay_ms < kFaceTimeoutMs) {
            EXPECT_TRUE(boxed) << "no wait box while a slow answer was on its way";
        }
    }
};

// The notices shown since `from`, as texts.
std::vector<std::string> NoticesSince(FaceEnv& env, size_t from) {
    std::vector<std::string> texts = env.notice_texts();
    texts.erase(texts.begin(),
                texts.begin() + static_cast<std::ptrdiff_t>(std::min(from, texts.size())));
    return texts;
}

// A change's message judged against the fault and the server: `made` is
// what the server holds now. `done_key` null: a change made is said by
// what the page shows, not in words.
void JudgeChange(Expect expect, const std::string& said, bool made, const char* done_key,
                 const char* refused_key, const char* unconfirmed_key) {
    SCOPED_TRACE("said: \"" + said + "\"; the server " + (made ? "made" : "did not make") +
                 " the change");
    const std::string done = done_key ? Text(done_key) : std::string();
    switch (expect) {
        case Expect::kAnswer:
            EXPECT_EQ(said, done);
            EXPECT_TRUE(made);
            break;
        case Expect::kRefusal:
            EXPECT_EQ(said, Text(refused_key));
            EXPECT_FALSE(made);
            break;
        case Expect::kUnconfirmed:
            EXPECT_EQ(said, Text(unconfirmed_key));
            break;
        case Expect::kFailure:
            EXPECT_FALSE(said.empty()) << "nothing said";
            if (done_key) {
                EXPECT_NE(said, done);
            }
            if (made) {
                EXPECT_NE(said, Text(refused_key)) << "\"failed\" for a change made";
            }
            break;
    }
}

// The device table holding user1's device `sn` as the server lists it, at
// record 0, and the settings pages' copy of it.
ds::SettingsDevice UseDevice(FaceEnv& env, const std::string& sn, int32_t state = 2) {
    const Json::Value d = ServerDevice(env, sn);
    EXPECT_FALSE(d.isNull()) << sn;
    g_remoteInfos.set_count(1);
    corvane::account::RemoteInfo& r = *g_remoteInfos.at(0);
    r = corvane::account::RemoteInfo();
    r.SN = sn;
    r.RemoteID = d["RemoteID"].asString();
    r.RemoteName = d["RemoteName"].asString();
    r.ViewUser = d["ViewUser"].asString();
    r.ViewUserPwd = d["ViewUserPwd"].asString();
    r.Kind = corvane::account::kKindAccountOnly;
    r.State = state;
    r.ChannelCount = 1;
    r.IsOpen = "0";
    r.ServerTypeID = "2";
    return ds::SettingsDeviceOf(0).value_or(ds::SettingsDevice{});
}

// A settings page's surroundings: a host standing for the container, its
// context, and a scripted device behind the facade.
struct PageHost {
    explicit PageHost(ds::SettingsDevice device) {
        auto script = std::make_unique<devsettings_test::ScriptedFacade>();
        facade = script.get();
        control = std::make_unique<corvane::live::FacadeControl>(std::move(script));
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        context = std::make_unique<ds::SettingsContext>(host.get(), std::move(device),
                                                        [this] { return control.get(); });
        host->show();
    }
    ~PageHost() {
        context->Close();
        ServeUntil([&] { return context->running() == 0; });
        host.reset();  // the pages go first
        context.reset();
    }
    devsettings_test::ScriptedFacade* facade = nullptr;
    std::unique_ptr<corvane::live::FacadeControl> control;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<ds::SettingsContext> context;
};

// ---- push subscription ---------------------------------------------------

// The box and its line as the server's answer `receives` (or its absence)
// should show them.
void JudgePushState(ds::PushSubscriptionPage* page, Expect expect, bool receives) {
    QCheckBox* box = page->check_box();
    const auto* note = page->findChild<QLabel*>(QStringLiteral("pushStateNote"));
    const bool note_shown = note && note->isVisibleTo(page);
    const std::string note_text = note_shown ? note->text().toStdString() : std::string();
    switch (expect) {
        case Expect::kAnswer:
            EXPECT_EQ(box->checkState(), receives ? Qt::Checked : Qt::Unchecked);
            EXPECT_TRUE(box->isEnabled());
            EXPECT_FALSE(note_shown) << note_text;
            break;
        case Expect::kRefusal:
        case Expect::kFailure:
        case Expect::kUnconfirmed:
            // No state it does not know: undecided and held, and said.
            EXPECT_EQ(box->checkState(), Qt::PartiallyChecked) << "a state the server never told";
            EXPECT_FALSE(box->isEnabled());
            EXPECT_EQ(note_text, Text(expect == Expect::kRefusal ? "DOWN.PushStateRefused"
                                                                 : "DOWN.PushStateUnread"));
            break;
    }
}

bool Receives(FaceEnv& env, const std::string& sn) {
    return Model(env)["push_subscriptions"]["user1"][sn].asString() == "1";
}

ds::PushSubscriptionPage* OpenPushPage(PageHost& host) {
    auto* page = new ds::PushSubscriptionPage(*host.context, host.host.get());
    page->show();
    EXPECT_TRUE(ServeUntil([&] { return !page->reply_wait().busy(); }));
    return page;
}

void PushQueryFace(FaceEnv& env, Expect expect) {
    PageHost host(UseDevice(env, "SN0001"));
    auto* page = OpenPushPage(host);
    JudgePushState(page, expect, true);
    env.Heal();
    // Shown again, the page shows the server's answer.
    page->hide();
    page->OnShown();
    page->show();
    EXPECT_TRUE(ServeUntil([&] { return !page->reply_wait().busy(); }));
    JudgePushState(page, Expect::kAnswer, true);
    EXPECT_TRUE(Served(env, "ClientGetPushInfo"));
}

// Clicks the box and waits until the page is free again; what it showed
// meanwhile goes to `look`.
void ClickPushBox(ds::PushSubscriptionPage* page, HeldLook* look, bool click_again) {
    QSignalSpy shown(page, &ds::PushSubscriptionPage::StateShown);
    QElapsedTimer since;
    since.start();
    page->check_box()->click();
    bool clicked_again = !click_again;
    EXPECT_TRUE(ServeUntil([&] {
        const bool out = page->reply_wait().busy();
        if (look) look->Look(out, page->check_box()->isEnabled());
        if (out && !clicked_again && since.elapsed() > kSecondClickMs) {
            page->check_box()->click();  // a second click while held
            clicked_again = true;
        }
        return !shown.isEmpty() && !out;
    }));
}

void PushChangeFace(FaceEnv& env, Expect expect) {
    const std::string sn = "SN0002";
    PageHost host(UseDevice(env, sn));
    auto* page = OpenPushPage(host);
    ASSERT_EQ(page->check_box()->checkState(), Qt::Unchecked);
    const size_t from = env.notices().size();
    HeldLook look;
    ClickPushBox(page, &look, true);
    ASSERT_TRUE(Served(env, "ClientSetPushInfo"));
    look.Judge(env.fault());
    EXPECT_EQ(env.sim().requests_of("ClientSetPushInfo").size(), 1u) << "a click while held went";
    const bool made = Receives(env, sn);
    const auto said = NoticesSince(env, from);
    JudgeChange(expect, said.empty() ? std::string() : said.back(), made, "DOWN.SETSUCCSE",
                "DOWN.SETFAILED", "DOWN.SETUNCONFIRMED");
    // A box that shows a state shows the server's, as it was when last
    // asked.
    const Qt::CheckState shown = page->check_box()->checkState();
    if (expect == Expect::kAnswer || expect == Expect::kRefusal) {
        EXPECT_EQ(shown, made ? Qt::Checked : Qt::Unchecked);
    } else if (shown != Qt::PartiallyChecked) {
        const auto set = Last(env, "ClientSetPushInfo");
        const auto asked = Last(env, "ClientGetPushInfo");
        const bool told_after = AnsweredBefore(set, asked);
        EXPECT_EQ(shown, told_after && made ? Qt::Checked : Qt::Unchecked)
            << "the box disagrees with the server";
    }

    env.Heal();
    // The next visit shows what the server holds, and the next click is
    // the server's.
    auto* again = OpenPushPage(host);
    EXPECT_EQ(again->check_box()->checkState(), Receives(env, sn) ? Qt::Checked : Qt::Unchecked);
    const size_t before = env.notices().size();
    ClickPushBox(again, nullptr, false);
    const auto retried = NoticesSince(env, before);
    EXPECT_EQ(retried, std::vector<std::string>{Text("DOWN.SETSUCCSE")});
    EXPECT_EQ(again->check_box()->checkState(), Receives(env, sn) ? Qt::Checked : Qt::Unchecked);
}

// ---- cloud storage application -------------------------------------------

bool StorageOpen(FaceEnv& env, const std::string& sn) {
    const Json::Value model = Model(env);
    for (const Json::Value& s : model["storage"]["user1"])
        if (s["KVID"].asString() == sn) return s["IsOpen"].asString() == "1";
    return false;
}

// Gives user1's device `sn` the storage service `type_id`, not open.
void ServeStorageType(FaceEnv& env, const std::string& sn, const char* type_id) {
    Json::Value storage = Model(env)["storage"]["user1"];
    for (Json::Value& s : storage) {
        if (s["KVID"].asString() != sn) continue;
        s["ServerTypeID"] = type_id;
        s["IsOpen"] = "0";
    }
    Json::Value patch;
    patch["storage"]["user1"] = storage;
    ASSERT_TRUE(env.sim().set_model_json(Json::writeString(Json::StreamWriterBuilder(), patch)));
}

// Until the storage states and services held are the server's (asked for
// as the list's rounds ask).
bool TakeStorageReplies() {
    corvane::account::StorageReplies* replies = corvane::account::StorageReplies::instance();
    replies->Ask();
    return ServeUntil([&] { return !replies->asking(); });
}

std::string ApplyForStorage(FaceEnv& env, ds::CloudStoragePage* page, HeldLook* look) {
    QSignalSpy done(page, &ds::CloudStoragePage::ApplyDone);
    const size_t from = env.notices().size();
    EXPECT_TRUE(page->row(0).state->isVisible()) << "the apply's button is not there to press";
    page->row(0).state->click();
    EXPECT_TRUE(ServeUntil([&] {
        const bool out = page->reply_wait().busy();
        if (look) look->Look(out, page->row(0).state->isEnabled());
        return !done.isEmpty() && !out;
    }));
    const auto said = NoticesSince(env, from);
    return said.empty() ? std::string() : said.back();
}

// The row of the device's service (the 30-day plan, type 2) shows it open.
bool PlanShownOpen(ds::CloudStoragePage* page) {
    return page->row(1).state->isVisible() && page->row(1).opened;
}

void StorageApplyFace(FaceEnv& env, Expect expect) {
    const std::string sn = "SN0002";
    ServeStorageType(env, sn, "2");
    PageHost host(UseDevice(env, sn));
    ASSERT_TRUE(TakeStorageReplies());
    auto* page = new ds::CloudStoragePage(*host.context, host.host.get());
    page->OnShown();
    page->show();
    ASSERT_FALSE(PlanShownOpen(page));
    HeldLook look;
    const std::string said = ApplyForStorage(env, page, &look);
    ASSERT_TRUE(Served(env, "SetStorageServices"));
    look.Judge(env.fault());
    JudgeChange(expect, said, StorageOpen(env, sn), "DOWN.OPENSERVER", "DOWN.OPENFAILED",
                "DOWN.OPENUNCONFIRMED");
    // A change made shows as the server's states tell it, once they come.
    ASSERT_TRUE(
        ServeUntil([&] { return !corvane::account::StorageReplies::instance()->asking(); }));
    if (expect == Expect::kAnswer) {
        EXPECT_TRUE(PlanShownOpen(page)) << "the switch stays off while the server switched it on";
    }
    if (expect == Expect::kRefusal) {
        EXPECT_FALSE(PlanShownOpen(page));
    }
    env.Heal();
    // Applied again where the page still shows it off: the server's answer,
    // and the switch on.
    if (!PlanShownOpen(page)) {
        EXPECT_EQ(ApplyForStorage(env, page, nullptr), Text("DOWN.OPENSERVER"));
        ASSERT_TRUE(
            ServeUntil([&] { return !corvane::account::StorageReplies::instance()->asking(); }));
    }
    EXPECT_TRUE(StorageOpen(env, sn));
    EXPECT_TRUE(PlanShownOpen(page));
}

// ---- basic page ----------------------------------------------------------

std::string RunBasic(ds::BasicSettingsPage* page, QAbstractButton* button, HeldLook* look) {
    QSignalSpy finished(page, &ds::BasicSettingsPage::Finished);
    button->click();
    EXPECT_TRUE(ServeUntil([&] {
        if (look)
            look->Look(finished.isEmpty(), button->isEnabled() || page->name_edit()->isEnabled());
        return !finished.isEmpty();
    }));
    return finished.isEmpty() ? std::string() : Text(finished.at(0).at(0).toString().toStdString());
}

std::string Rename(ds::BasicSettingsPage* page, const char* name, HeldLook* look) {
    page->name_edit()->setText(QString::fromUtf8(name));
    return RunBasic(page, page->rename_button(), look);
}

void RenameFace(FaceEnv& env, Expect expect) {
    const std::string sn = "SN0002";
    PageHost host(UseDevice(env, sn));
    auto* page = new ds::BasicSettingsPage(*host.context, host.host.get());
    page->show();
    HeldLook look;
    const std::string said = Rename(page, "Face hall <1> & co", &look);
    ASSERT_TRUE(Served(env, "PostMfyRemoteReq"));
    look.Judge(env.fault());
    const bool made = ServerDevice(env, sn)["RemoteName"].asString() == "Face hall <1> & co";
    JudgeChange(expect, said, made, "SetDev.Msg", "SetDev.MsgFd", "SetDev.MsgUnconfirmed");
    EXPECT_EQ(g_remoteInfos.at(0)->RemoteName == "Face hall <1> & co", expect == Expect::kAnswer)
        << "the list's name is the server's only when it said so";
    env.Heal();
    EXPECT_EQ(Rename(page, "Face hall 2", nullptr), Text("SetDev.Msg"));
    EXPECT_EQ(ServerDevice(env, sn)["RemoteName"].asString(), "Face hall 2");
}

std::string ChangePassword(ds::BasicSettingsPage* page, const std::string& old_pwd,
                           const char* new_pwd, HeldLook* look) {
    page->old_password()->setText(QString::fromStdString(old_pwd));
    page->new_password()->setText(QString::fromUtf8(new_pwd));
    page->repeat_password()->setText(QString::fromUtf8(new_pwd));
    return RunBasic(page, page->password_button(), look);
}

// The page's password change. A device that is on line takes it at once,
// and the account server records it after; one that still has its factory
// password gets it from the account server first, then a test with it.
void PagePasswordFace(FaceEnv& env, Expect expect, bool factory) {
    const std::string sn = "SN0001";
    const int32_t state = factory ? corvane::account::kStateFactoryPassword : 2;
    PageHost host(UseDevice(env, sn, state));
    if (factory)
        host.facade->set_test_result(2);
    else
        host.facade->set_modify_result(0);
    auto* page = new ds::BasicSettingsPage(*host.context, host.host.get());
    page->show();
    HeldLook look;
    const std::string said =
        ChangePassword(page, host.context->device().view_pwd, "Face-pw1", &look);
    ASSERT_TRUE(Served(env, "PostMfyRemoteReq"));
    look.Judge(env.fault());
    const bool made = ServerDevice(env, sn)["ViewUserPwd"].asString() == "Face-pw1";
    JudgeChange(expect, said, made, "LeftDlg.TOEPwdSuc",
                factory ? "LeftDlg.TOEPwdFail" : "SetDev.PwdServerFail",
                factory ? "SetDev.PwdUnconfirmed" : "SetDev.PwdServerUnconfirmed");
    env.Heal();
    host.context->mutable_device().state = state;
    EXPECT_EQ(ChangePassword(page, host.context->device().view_pwd, "Face-pw2", nullptr),
              Text("LeftDlg.TOEPwdSuc"));
    EXPECT_EQ(ServerDevice(env, sn)["ViewUserPwd"].asString(), "Face-pw2");
}

void PasswordFace(FaceEnv& env, Expect expect) {
    PagePasswordFace(env, expect, false);
}

void FactoryPasswordPageFace(FaceEnv& env, Expect expect) {
    PagePasswordFace(env, expect, true);
}

// ---- the device list's delete and factory password ----------------------

struct ListPanel {
    explicit ListPanel(FaceEnv& env, corvane::live::FacadeControl* facade = nullptr) {
        auto list = corvane::account::StartAccountRequest(
            corvane::account::AccountRequest::kPostRemoteInfoReq, {"user1", "Pass1234"},
            env.sim().account_url());
        EXPECT_TRUE(ServeUntil([&] { return list->finished(); }));
        EXPECT_TRUE(list->result().stored());
        dev::DeviceListPanelOptions options;
        options.tester = [](const dev::ProbeTarget&) { return 2; };
        options.probe_threads = 2;
        if (facade) options.facade = [facade] { return facade; };
        panel = std::make_unique<dev::DeviceListPanel>(nullptr, std::move(options));
        panel->resize(900, 200);
        panel->show();
        EXPECT_TRUE(ServeUntil([&] { return panel->loaded() && panel->tests_idle(); }));
    }
    int RowOf(const std::string& sn) const {
        const auto listed = panel->ListedDevices();
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i].sn.toStdString() == sn) return static_cast<int>(i);
        return -1;
    }
    // Asks the server for the list again (the panel's refresh) and waits
    // for it.
    void Refresh() {
        QSignalSpy loaded(panel.get(), &dev::DeviceListPanel::ListLoaded);
        panel->RefreshDeviceList();
        EXPECT_TRUE(ServeUntil([&] { return !loaded.isEmpty() && panel->tests_idle(); }));
    }
    std::unique_ptr<dev::DeviceListPanel> panel;
};

// Presses Delete for `sn`, answers Yes, and waits for the answer (and for
// a list the panel asks for again after it).
std::string DeleteDevice(ListPanel& list, const std::string& sn, HeldLook* look) {
    platform::ui::RecordingNotifier notices;
    notices.answer_with(platform::ui::NoticeAnswer::kYes);
    platform::ui::ScopedNotifier scope(notices);
    list.panel->SelectRow(list.RowOf(sn));
    dev::DeviceListPanel* panel = list.panel.get();
    QSignalSpy deleted(panel, &dev::DeviceListPanel::DeviceDeleted);
    QSignalSpy failed(panel, &dev::DeviceListPanel::DeleteFailed);
    QSignalSpy loaded(panel, &dev::DeviceListPanel::ListLoaded);
    panel->delete_button()->click();
    EXPECT_TRUE(ServeUntil([&] {
        const bool ended = !deleted.isEmpty() || !failed.isEmpty();
        if (look) look->Look(!ended, panel->isEnabled());
        return ended;
    }));
    // A list asked for again after the answer.
    if (!panel->refresh_button()->isEnabled()) {
        EXPECT_TRUE(ServeUntil([&] { return !loaded.isEmpty() && panel->tests_idle(); }));
    }
    // The question, then what the answer said, if anything.
    return notices.count() > 1 ? notices.last().text : std::string();
}

bool Listed(ListPanel& list, const std::string& sn) {
    return list.RowOf(sn) >= 0;
}

void DeleteFace(FaceEnv& env, Expect expect) {
    const std::string sn = "SN0004";
    ListPanel list(env);
    ASSERT_TRUE(Listed(list, sn));
    HeldLook look;
    const std::string said = DeleteDevice(list, sn, &look);
    ASSERT_TRUE(Served(env, "PostDelRemoteReq"));
    look.Judge(env.fault());
    const bool made = ServerDevice(env, sn).isNull();
    JudgeChange(expect, said, made, nullptr, "LeftFrame.JieBangFail",
                "LeftFrame.JieBangUnconfirmed");
    if (expect == Expect::kAnswer || expect == Expect::kRefusal) {
        EXPECT_EQ(Listed(list, sn), !made);
    } else if (AnsweredBefore(Last(env, "PostDelRemoteReq"), Last(env, "PostRemoteInfoReq"))) {
        // A list that came after the server's answer shows the server's.
        EXPECT_EQ(Listed(list, sn), !made) << "the list disagrees with the server";
    }
    env.Heal();
    // The next try deletes what the server still holds; a list that still
    // shows a device the server has deleted shows it no more once asked
    // again.
    if (Listed(list, sn) && ServerDevice(env, sn).isNull()) list.Refresh();
    if (Listed(list, sn)) {
        EXPECT_EQ(DeleteDevice(list, sn, nullptr), "");
    }
    EXPECT_FALSE(Listed(list, sn));
    EXPECT_TRUE(ServerDevice(env, sn).isNull());
}

// The device in the panel's list takes its new password; the account
// server records it.
std::string ChangeFactoryPassword(FaceEnv& env, ListPanel& list, const std::string& sn,
                                  const char* password, HeldLook* look) {
    const int row = list.RowOf(sn);
    EXPECT_GE(row, 0);
    list.panel->SelectRow(row);
    g_remoteInfos.at(list.panel->model()->RecordIndexAt(row))->State =
        corvane::account::kStateFactoryPassword;
    dev::DeviceListPanel* panel = list.panel.get();
    QSignalSpy done(panel, &dev::DeviceListPanel::FactoryPasswordDone);
    const size_t from = env.notices().size();
    panel->ChangeFactoryPassword(password);
    EXPECT_TRUE(ServeUntil([&] {
        if (look) look->Look(done.isEmpty(), panel->isEnabled());
        return !done.isEmpty() && panel->tests_idle();
    }));
    const auto said = NoticesSince(env, from);
    return said.empty() ? std::string() : said.back();
}

void FactoryPasswordListFace(FaceEnv& env, Expect expect) {
    const std::string sn = "SN0001";
    devsettings_test::ScriptedFacade* facade = nullptr;
    auto script = std::make_unique<devsettings_test::ScriptedFacade>();
    facade = script.get();
    facade->set_modify_result(0);
    corvane::live::FacadeControl control(std::move(script));
    {
        ListPanel list(env, &control);
        HeldLook look;
        const std::string said = ChangeFactoryPassword(env, list, sn, "Face9pw1", &look);
        ASSERT_TRUE(Served(env, "PostMfyRemoteReq"));
        look.Judge(env.fault());
        const bool made = ServerDevice(env, sn)["ViewUserPwd"].asString() == "Face9pw1";
        JudgeChange(expect, said, made, "LeftDlg.TOEPwdSuc", "SetDev.PwdServerFail",
                    "SetDev.PwdServerUnconfirmed");
        if (made) {
            EXPECT_NE(said, Text("LeftDlg.TOEPwdFail")) << "the device took it";
        }
        env.Heal();
        EXPECT_EQ(ChangeFactoryPassword(env, list, sn, "Face9pw2", nullptr),
                  Text("LeftDlg.TOEPwdSuc"));
        EXPECT_EQ(ServerDevice(env, sn)["ViewUserPwd"].asString(), "Face9pw2");
    }  // the panel's workers end before the facade
}

// ---- the settings page's activation -------------------------------------

std::string Activate(FaceEnv& env, corvane::settings::SystemSettingsPage* page, HeldLook* look) {
    page->name_box()->setText(QStringLiteral("Face gate"));
    page->sn_box()->setText(QStringLiteral("SN9001"));
    page->password_box()->setText(QStringLiteral("pw"));
    auto* add = page->findChild<QPushButton*>(QStringLiteral("addDeviceButton"));
    EXPECT_NE(add, nullptr);
    QSignalSpy finished(page, &corvane::settings::SystemSettingsPage::ActivationFinished);
    const size_t from = env.notices().size();
    add->click();
    EXPECT_TRUE(ServeUntil([&] {
        if (look) look->Look(finished.isEmpty(), add->isEnabled() || page->sn_box()->isEnabled());
        return !finished.isEmpty();
    }));
    const auto said = NoticesSince(env, from);
    return said.empty() ? std::string() : said.back();
}

void ActivationFace(FaceEnv& env, Expect expect) {
    corvane::settings::SystemSettingsPage page(nullptr);
    page.lan_search = [](std::vector<CtpSearchRecord>*) { return true; };
    page.resize(1280, 720);
    page.show();
    HeldLook look;
    const std::string said = Activate(env, &page, &look);
    ASSERT_TRUE(Served(env, "PostActiveServerReq"));
    look.Judge(env.fault());
    const bool made = !ServerDevice(env, "SN9001").isNull();
    JudgeChange(expect, said, made, "IpcamCfg.TTwoAddSuc", "IpcamCfg.TTwoAddFail",
                "IpcamCfg.TTwoAddUnconfirmed");
    env.Heal();
    // Tried again: added now, or already the account's when it was before.
    EXPECT_EQ(Activate(env, &page, nullptr),
              Text(made ? "IpcamCfg.TTwoReAdd" : "IpcamCfg.TTwoAddSuc"));
    EXPECT_FALSE(ServerDevice(env, "SN9001").isNull());
    corvane::devices::g_activatedDevices.TakeAll();
}

}  // namespace
}  // namespace settings_pages

std::vector<Face> SettingsFaces() {
    using namespace settings_pages;
    return {
        {"PushSubscriptionQuery", {"ClientGetPushInfo"}, ReplyKind::kQuery, PushQueryFace, {}},
        {"PushSubscriptionChange", {"ClientSetPushInfo"}, ReplyKind::kChange, PushChangeFace, {}},
        {"CloudStorageApply", {"SetStorageServices"}, ReplyKind::kChange, StorageApplyFace, {}},
        {"BasicPageRename", {"PostMfyRemoteReq"}, ReplyKind::kChange, RenameFace, {}},
        {"BasicPagePassword", {"PostMfyRemoteReq"}, ReplyKind::kChange, PasswordFace, {}},
        {"BasicPageFactoryPassword",
         {"PostMfyRemoteReq"},
         ReplyKind::kChange,
         FactoryPasswordPageFace,
         {}},
        {"DeviceListDelete", {"PostDelRemoteReq"}, ReplyKind::kChange, DeleteFace, {}},
        {"DeviceListFactoryPassword",
         {"PostMfyRemoteReq"},
         ReplyKind::kChange,
         FactoryPasswordListFace,
         {}},
        {"SettingsPageActivation", {"PostActiveServerReq"}, ReplyKind::kChange, ActivationFace, {}},
    };
}

}  // namespace faces
