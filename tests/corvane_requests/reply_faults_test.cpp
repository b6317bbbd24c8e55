// Every fault mode of the simulated servers against every account and push
// request whose reply the client reads, each reply read by the very function
// its caller reads it with: the caller gets the answer (the one it gets with
// no fault) or that request's failure, never an empty list or a page that
// stood in the server's place taken for an answer; an exchange that failed
// leaves its reply file as a failed exchange does, and no temporary file.
// Beside it: a reader never sees part of a reply that a later exchange
// replaces.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "corvane/account/account_requests.h"
#include "corvane/account/device_replies.h"
#include "corvane/account/reply_result.h"
#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/devsettings/account_reply_wait.h"
#include "corvane/devsettings/storage_services.h"
#include "corvane/messages/message_tables.h"
#include "corvane/messages/push_pages.h"
#include "corvane/recordings/device_choices.h"
#include "corvane/settings/activation_reply.h"
#include "corvane/shell/login/account_call.h"
#include "corvane/xml/xml_reader.h"
#include "tests/corvane_requests/request_fixture.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using corvane::account::AccountExchange;
using corvane::account::AccountRequest;
using corvane::account::ExchangeStatus;
using corvane::account::ReplyForm;
using namespace corvane::app;

// Long enough for a loaded machine; every case but the delay ends at once.
constexpr uint32_t kTableTimeoutMs = 10000;
constexpr uint32_t kTableWaitMs = kTableTimeoutMs + 10000;
// The delay beyond the time-out runs against a short time-out.
constexpr uint32_t kTableShortTimeoutMs = 100;
constexpr uint32_t kTableDelayBeyondMs = 1000;
constexpr uint32_t kTableDelayWithinMs = 50;
constexpr size_t kTablePadBytes = 4096;

// What a caller got from a reply: its answer in words, or nothing for the
// request's failure (no reply).
using CallerGot = std::optional<std::string>;

// What a caller makes of a reply of the server that is a refusal, or that
// lacks its Result: the answer as without a fault, a failure, or a text of
// its own.
struct CallerMakes {
    enum Kind { kTheAnswer, kFailure, kText } kind = kFailure;
    std::string text;
};
const CallerMakes kSameAnswer{CallerMakes::kTheAnswer, {}};
const CallerMakes kItsFailure{CallerMakes::kFailure, {}};
CallerMakes MakesText(std::string text) {
    return {CallerMakes::kText, std::move(text)};
}

// One request on its way: an exchange, or a call of the login dialog.
struct SentRequest {
    std::shared_ptr<AccountExchange> exchange;
    std::shared_ptr<corvane::shell::AccountCall> call;
    bool finished() const { return exchange ? exchange->finished() : call->Finished(); }
};

struct FaultTableRow {
    const char* caller;  // who reads the reply, and with what
    const char* msg_type;
    const char* reply_file;
    corvane::account::ReplyForm form;
    std::function<SentRequest()> send;
    std::function<CallerGot(const SentRequest&, const fs::path&)> read;
    const char* answer_holds;    // a part of the answer with no fault
    CallerMakes refused;         // the server's refusal (Result 2)
    CallerMakes without_result;  // the reply without Result
};

enum class FaultOutcome {
    kAnswer,    // the reply as without a fault
    kNoAnswer,  // stored, and no answer
    kFailed,    // the exchange fails
    kRefusal,   // FaultTableRow::refused
    kNoResult,  // FaultTableRow::without_result
};

struct FaultMode {
    const char* mode;
    uint32_t delay_ms;
    uint32_t timeout_ms;
    FaultOutcome outcome;
};

// The delay beyond the time-out comes last: its requests are still held by
// the server (and may change its model) when the next case would start.
const FaultMode kFaultModes[] = {
    {"none", 0, kTableTimeoutMs, FaultOutcome::kAnswer},
    {"delay", kTableDelayWithinMs, kTableTimeoutMs, FaultOutcome::kAnswer},
    {"pad", 0, kTableTimeoutMs, FaultOutcome::kAnswer},
    {"untrusted", 0, kTableTimeoutMs, FaultOutcome::kAnswer},
    {"no-result", 0, kTableTimeoutMs, FaultOutcome::kNoResult},
    {"refuse", 0, kTableTimeoutMs, FaultOutcome::kRefusal},
    {"empty", 0, kTableTimeoutMs, FaultOutcome::kNoAnswer},
    {"malformed", 0, kTableTimeoutMs, FaultOutcome::kNoAnswer},
    {"deep", 0, kTableTimeoutMs, FaultOutcome::kNoAnswer},
    {"foreign", 0, kTableTimeoutMs, FaultOutcome::kNoAnswer},
    {"http500", 0, kTableTimeoutMs, FaultOutcome::kFailed},
    {"cut", 0, kTableTimeoutMs, FaultOutcome::kFailed},
    {"redirect", 0, kTableTimeoutMs, FaultOutcome::kFailed},
    {"gateway", 0, kTableTimeoutMs, FaultOutcome::kFailed},
    {"delay", kTableDelayBeyondMs, kTableShortTimeoutMs, FaultOutcome::kFailed},
};

// A reply every reader would take for an answer of its own, left from an
// earlier exchange: no case may read it.
constexpr const char* kTableStaleReply =
    "<?xml version=\"1.0\" encoding=\"GBK\"?><SPPacket><MsgType>Stale</MsgType><Result>0"
    "</Result><ErrorCode>0</ErrorCode><TotalNum>1</TotalNum><Remote SN=\"STALE\" Result=\"0\" "
    "KVID=\"STALE\"/><Services ServerName=\"stale\"/><MsgGroup MsgTitle=\"stale\" Title=\"stale\"/>"
    "</SPPacket>";

SentRequest AsSent(std::unique_ptr<AccountExchange> exchange) {
    return {std::move(exchange), nullptr};
}

SentRequest LoginDialogCall(corvane::shell::LoginRequest request) {
    std::shared_ptr<corvane::shell::AccountCall> call = corvane::shell::AccountServerCalls()();
    call->Start(request);
    return {nullptr, std::move(call)};
}

// A request of the table with its values, to the table's address or `url`.
std::function<SentRequest()> Sends(AccountRequest request, std::vector<std::string> values,
                                   std::string url = {}, int32_t page = 0) {
    return [=] {
        return AsSent(url.empty()
                          ? corvane::account::StartAccountRequest(request, values, page)
                          : corvane::account::StartAccountRequest(request, values, url, page));
    };
}

CallerGot ByLoginDialog(const SentRequest& sent, const fs::path&) {
    return sent.call->Result();
}

CallerGot ByResultNumber(const SentRequest&, const fs::path& file) {
    const auto number = corvane::account::ReadReplyResultNumber(file);
    if (!number) return std::nullopt;
    return std::to_string(*number);
}

CallerGot BySettingsPageWait(const SentRequest&, const fs::path& file) {
    const corvane::devsettings::ReplyOutcome outcome = corvane::devsettings::ReadReplyOutcome(file);
    switch (outcome.answer) {
        case corvane::devsettings::ReplyAnswer::kUnreadable:
        case corvane::devsettings::ReplyAnswer::kNotSent:
            return std::nullopt;
        case corvane::devsettings::ReplyAnswer::kNoResult:
            return std::string("no Result");
        case corvane::devsettings::ReplyAnswer::kResult:
            break;
    }
    return "Result " + outcome.result;
}

// The device list's loader and the recordings browser's device choices
// read the same reply; they must agree.
CallerGot ByDeviceListAndChoices(const SentRequest&, const fs::path& file) {
    corvane::account::DeviceTable table(corvane::account::kMaxAccountDevices);
    const corvane::account::ReplyReadResult read =
        corvane::account::ReadRemoteList(file, corvane::account::RemoteListForm::kAccount, table);
    const std::vector<std::string> choices = corvane::recordings::DevicesOfReply(file);
    if (!read.loaded && choices.empty()) return std::nullopt;
    std::string text = "list";
    if (!read.loaded) text += " (not loaded)";
    for (const auto& device : table.valid())
        text += " " + device.SN + "=" + device.RemoteName;
    text += "; choices";
    for (const std::string& sn : choices)
        text += " " + sn;
    return text;
}

CallerGot ByStorageStates(const SentRequest&, const fs::path& file) {
    corvane::account::StorageStateTable table(corvane::account::kMaxStorageStates);
    if (!corvane::account::ReadStorageStates(file, table).loaded) return std::nullopt;
    std::string text = "states";
    for (const auto& state : table.valid())
        text += " " + state.KVID + ":" + state.ServerTypeID + ":" + state.IsOpen;
    return text;
}

CallerGot ByStorageServices(const SentRequest&, const fs::path& file) {
    const auto services = corvane::devsettings::ReadStorageServices(file);
    if (!services) return std::nullopt;
    std::string text = "services";
    for (const auto& service : *services)
        text += " " + service.type_id + "=" + service.name;
    return text;
}

// The push download's total and the message viewer's page; they must agree.
CallerGot ByPushPages(const fs::path& file, bool alarms) {
    const std::optional<int64_t> total = corvane::messages::ReadPushTotal(file);
    const auto page =
        alarms ? corvane::messages::ReadAlarmPage(file) : corvane::messages::ReadSystemPage(file);
    if (!total && !page) return std::nullopt;
    std::string text = "total " + (total ? std::to_string(*total) : std::string("none"));
    if (!page) return text + "; no page";
    text += "; page of " + std::to_string(page->entries) + ":";
    for (int32_t i = 0; i < page->entries; ++i) {
        text += " " + (alarms ? corvane::messages::g_alarmMsgs[static_cast<size_t>(i)].title
                              : corvane::messages::g_sysMsgs[static_cast<size_t>(i)].title);
    }
    return text;
}

CallerGot ByAlarmPages(const SentRequest&, const fs::path& file) {
    return ByPushPages(file, true);
}

CallerGot BySystemPages(const SentRequest&, const fs::path& file) {
    return ByPushPages(file, false);
}

CallerGot ByActivation(const SentRequest&, const fs::path& file) {
    using corvane::settings::ActivationOutcome;
    switch (corvane::settings::ReadActivationReply(file)) {
        case ActivationOutcome::kAdded:
            return std::string("added");
        case ActivationOutcome::kAlreadyYours:
            return std::string("already yours");
        case ActivationOutcome::kOtherAccount:
            return std::string("another account's");
        case ActivationOutcome::kUnconfirmed:
        case ActivationOutcome::kFailed:
            break;
    }
    return std::nullopt;
}

class ReplyFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        ::setenv("CORVANE_DATA_DIR", data_dir().c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_.path() / "config").c_str(), 1);
        use_timeout(kTableTimeoutMs);
        g_requestUrl = g_accountUrl = g_accountUrl2 = g_serverUrl = sim_.account_url();
        set_login_values("user1", "Pass1234");
        copy_account_values();
        g_regEmail = "new1@corvane.test";
        g_regPwd = "Secret99";
        g_findPwdEmail = "user1@cloudsim.test";
    }
    void TearDown() override {
        ::unsetenv("CORVANE_DATA_DIR");
        ::unsetenv("CORVANE_CONFIG_DIR");
        corvane::config::set_settings(corvane::config::ClientSettings::defaults());
    }
    void use_timeout(uint32_t timeout_ms) {
        corvane::config::ClientSettings s = corvane::config::ClientSettings::defaults();
        s.http.connect_timeout_ms = kTableTimeoutMs;
        s.http.timeout_ms = timeout_ms;
        s.push_url = sim_.push_url();
        corvane::config::set_settings(s);
    }
    fs::path data_dir() const { return dir_.path() / "data"; }

    std::vector<FaultTableRow> rows() const {
        using corvane::shell::LoginRequest;
        const std::string push_url = sim_.push_url();
        const std::vector<std::string> first_page = {g_userName, "300", "0", "19"};
        return {
            {"login dialog: login", "UserLoginReq", "login.xsf", ReplyForm::kStreamed,
             [] { return LoginDialogCall(LoginRequest::kUserLogin); }, ByLoginDialog, "0",
             MakesText("2"), MakesText("")},
            {"login dialog: registration", "UserRegReq", "Reg.xsf", ReplyForm::kStreamed,
             [] { return LoginDialogCall(LoginRequest::kRegister); }, ByLoginDialog, "0",
             MakesText("2"), MakesText("")},
            {"login dialog: password recovery", "UseFindPwdReq", "fpwd.xsf", ReplyForm::kStreamed,
             [] { return LoginDialogCall(LoginRequest::kFindPassword); }, ByLoginDialog, "0",
             MakesText("2"), MakesText("")},
            {"device list and choices (the login's)", "PostRemoteInfoReq", "rduan.xsf",
             ReplyForm::kStreamed,
             [] { return AsSent(corvane::account::StartPostRemoteInfoReq()); },
             ByDeviceListAndChoices, " SN0004=", kItsFailure, kSameAnswer},
            {"device list and choices (the refresh's)", "PostRemoteInfoReq", "rduan.xsf",
             ReplyForm::kStreamed,
             [] { return AsSent(corvane::account::StartAccountRemoteInfoReq()); },
             ByDeviceListAndChoices, " SN0001=", kItsFailure, kSameAnswer},
            {"storage states", "GetDevicesStorageType", "OpenState.xsf", ReplyForm::kStreamed,
             [] { return AsSent(corvane::account::StartGetDevicesStorageType()); }, ByStorageStates,
             " SN0001:", kItsFailure, kSameAnswer},
            {"storage services", "GetStorageServices", "PlatServices.xsf", ReplyForm::kStreamed,
             [] { return AsSent(corvane::account::StartGetStorageServices()); }, ByStorageServices,
             "=", kItsFailure, kSameAnswer},
            {"activation", "PostActiveServerReq", "SNInf.xsf", ReplyForm::kText,
             [] {
                 return AsSent(corvane::account::StartPostActiveServerReq(
                     {"0", "00:11:22:33:44:99", "SN9001", "", "admin", "plenk", "8001", "8002",
                      "Hall", "1"}));
             },
             ByActivation, "added", kItsFailure, kItsFailure},
            {"storage order's ErrorCode", "AddSService", "afCloud.xsf", ReplyForm::kText,
             [] {
                 return AsSent(corvane::account::StartAddSService(
                     {"user1", "2026-12-14 23:00:00", "30", "7"}));
             },
             [](const SentRequest&, const fs::path& file) {
                 return corvane::account::ReadReplyResult(file, "ErrorCode");
             },
             "0", kItsFailure, kItsFailure},
            {"device list: rename", "PostMfyRemoteReq", "BindInf.xsf", ReplyForm::kText,
             Sends(AccountRequest::kPostMfyRemoteReq,
                   {g_accountUser, g_accountPwd, "1001", "admin", "plenk", "Hall"}),
             ByResultNumber, "0", MakesText("2"), kItsFailure},
            {"device list: delete", "PostDelRemoteReq", "BindInf.xsf", ReplyForm::kText,
             Sends(AccountRequest::kPostDelRemoteReq,
                   {g_accountUser, g_accountPwd, "1004", "admin", "plenk", "Garage"}),
             ByResultNumber, "0", MakesText("2"), kItsFailure},
            {"basic page: rename with channels", "PostMfyRemoteReq", "BindInf.xsf",
             ReplyForm::kText,
             Sends(AccountRequest::kPostMfyRemoteReqChannels,
                   {g_accountUser2, g_accountPwd2, "1001", "admin", "plenk", "Hall", "4", "0"}),
             ByResultNumber, "0", MakesText("2"), kItsFailure},
            {"cloud storage page: apply", "SetStorageServices", "SetPlatServices.xsf",
             ReplyForm::kStreamed,
             Sends(AccountRequest::kSetStorageServices, {g_requestUser, "SN0001", "3"}),
             BySettingsPageWait, "Result 0", MakesText("Result 2"), MakesText("no Result")},
            {"push page: subscribe", "ClientSetPushInfo", "SetPushInfo.xsf", ReplyForm::kStreamed,
             Sends(AccountRequest::kClientSetPushInfo, {g_requestUser, "SN0002", "1"}),
             BySettingsPageWait, "Result 0", MakesText("Result 2"), MakesText("no Result")},
            {"push page: subscription", "ClientGetPushInfo", "GetPushInfo.xsf",
             ReplyForm::kStreamed,
             Sends(AccountRequest::kClientGetPushInfo, {g_requestUser, "SN0001"}),
             BySettingsPageWait, "Result 0", MakesText("Result 2"), MakesText("no Result")},
            {"alarm messages", "ClientGetPushAlarmInfo", "AlarmInfo/pAlarmInfo1.xsf",
             ReplyForm::kStreamed,
             Sends(AccountRequest::kClientGetPushAlarmInfo, first_page, push_url, 1), ByAlarmPages,
             "total 45; page of 20:", kItsFailure, kSameAnswer},
            {"system messages", "ClientGetPushSysInfo", "SysInfo/pSysInfo1.xsf",
             ReplyForm::kStreamed,
             Sends(AccountRequest::kClientGetPushSysInfo, first_page, push_url, 1), BySystemPages,
             "total 7; page of 7:", kItsFailure, kSameAnswer},
        };
    }

    test_support::Cloudsim sim_;
    test_support::TempDir dir_;
};

TEST_F(ReplyFaultsTest, EachCallerGetsTheAnswerOrItsFailureUnderEveryFault) {
    const std::vector<FaultTableRow> table = rows();
    std::vector<CallerGot> answers(table.size());
    for (const FaultMode& mode : kFaultModes) {
        use_timeout(mode.timeout_ms);
        for (size_t r = 0; r < table.size(); ++r) {
            const FaultTableRow& row = table[r];
            SCOPED_TRACE(std::string(row.caller) + ", mode " + mode.mode + " " +
                         std::to_string(mode.delay_ms) + " ms");
            // The model as at start (an earlier case may have renamed,
            // deleted or added), and this case's fault.
            ASSERT_TRUE(sim_.reset());
            ASSERT_TRUE(sim_.set_fault(row.msg_type, mode.mode, mode.delay_ms, -1, kTablePadBytes));
            const fs::path file = data_dir() / row.reply_file;
            test_support::write_text(file, kTableStaleReply);

            const SentRequest sent = row.send();
            ASSERT_TRUE(test_support::wait_until([&] { return sent.finished(); }, kTableWaitMs));
            const CallerGot got = row.read(sent, file);

            if (mode.outcome == FaultOutcome::kAnswer && std::string(mode.mode) == "none") {
                ASSERT_TRUE(got) << "no answer without a fault";
                EXPECT_NE(got->find(row.answer_holds), std::string::npos) << *got;
                answers[r] = got;
            }
            const CallerMakes* makes = mode.outcome == FaultOutcome::kRefusal ? &row.refused
                                       : mode.outcome == FaultOutcome::kNoResult
                                           ? &row.without_result
                                       : mode.outcome == FaultOutcome::kAnswer ? &kSameAnswer
                                                                               : &kItsFailure;
            const CallerGot expected = makes->kind == CallerMakes::kTheAnswer ? answers[r]
                                       : makes->kind == CallerMakes::kText ? CallerGot(makes->text)
                                                                           : std::nullopt;
            EXPECT_EQ(got, expected);

            if (sent.exchange) {
                EXPECT_EQ(sent.exchange->result().status, mode.outcome == FaultOutcome::kFailed
                                                              ? ExchangeStatus::kFailed
                                                              : ExchangeStatus::kStored);
            }
            if (mode.outcome == FaultOutcome::kFailed) {
                // As a failed exchange leaves it: the streamed form's file
                // empty (made before the request), the text form's none.
                if (row.form == ReplyForm::kStreamed) {
                    EXPECT_TRUE(fs::exists(file));
                    EXPECT_EQ(test_support::read_text(file), "");
                } else {
                    EXPECT_FALSE(fs::exists(file));
                }
            }
            EXPECT_EQ(corvane_test::TempFilesIn(data_dir()), std::vector<std::string>{});
        }
    }
}

// A reply replaced by the next exchange's is never seen in part: each load
// that succeeds is the whole padded document, though the pad is written in
// hundreds of pieces.
TEST_F(ReplyFaultsTest, AReaderNeverSeesPartOfAReplyThatIsReplaced) {
    constexpr size_t kReplyBytes = 512 * 1024;
    constexpr int kExchanges = 20;
    const std::string whole = std::to_string(kReplyBytes) + " bytes";
    ASSERT_TRUE(sim_.set_fault("PostRemoteInfoReq", "pad", 0, -1, kReplyBytes));
    const fs::path file = data_dir() / "rduan.xsf";
    std::atomic<int> loads{0};
    std::atomic<int> parts{0};
    std::string part_seen;
    // Stopped and joined also when an assertion ends the case early.
    std::jthread reader([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            corvane::xml::CXmlReader reader;
            if (!reader.LoadFile(file)) continue;
            if (reader.GetResultText() != whole && parts++ == 0) part_seen = reader.GetResultText();
            ++loads;
        }
    });
    for (int i = 0; i < kExchanges; ++i) {
        const int before = loads;
        auto devices = corvane::account::StartPostRemoteInfoReq();
        ASSERT_TRUE(devices->wait_for(kTableWaitMs));
        ASSERT_EQ(devices->result().status, ExchangeStatus::kStored);
        EXPECT_EQ(devices->result().reply_bytes, kReplyBytes);
        // The reader has loaded a whole file since this exchange started.
        EXPECT_TRUE(test_support::wait_until([&] { return loads > before; }, kTableWaitMs));
    }
    reader.request_stop();
    reader.join();
    EXPECT_EQ(parts.load(), 0) << "first part seen: " << part_seen;
    EXPECT_EQ(corvane_test::TempFilesIn(data_dir()), std::vector<std::string>{});
}

}  // namespace
