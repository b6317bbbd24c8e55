// Every account and push request against the simulated servers: the bytes
// that arrive, what the servers make of them, their fault modes, and HTTPS
// with the simulator's test CA.
#include <gtest/gtest.h>

#include "corvane/account/account_requests.h"
#include "corvane/account/mac_address.h"
#include "corvane/account/reply_result.h"
#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/net/http_client.h"
#include "platform/base/text.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"

namespace {

using corvane::account::AccountExchange;
using corvane::account::AccountRequest;
using corvane::account::ExchangeStatus;
using namespace corvane::app;

// Each test starts real exchanges, waits for them to end, then compares the exchange's status, the
// body the simulator logged and the reply file in the data folder. SetUp points the account
// addresses, the push address and the data folder at a simulator and a temporary folder that
// belong to the fixture. These are settings, globals and environment of the whole process, so
// tests cannot overlap within one process. A reply file is read only after its exchange has
// finished, since until then it may be empty or incomplete.
constexpr uint32_t kTimeoutMs = 3000;
// The wait is 3000 + 10000 = 13000 ms, well past the exchange's own limit, so a request that times
// out still ends inside it and only a hanging one fails the wait.
constexpr uint32_t kWaitMs = kTimeoutMs + 10000;

class CloudsimExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        ::setenv("CORVANE_DATA_DIR", (dir_.path() / "data").c_str(), 1);
        // Starting from the defaults keeps values set by an earlier test out of this one.
        corvane::config::ClientSettings s = corvane::config::ClientSettings::defaults();
        s.http.connect_timeout_ms = kTimeoutMs;
        s.http.timeout_ms = kTimeoutMs;
        // The HTTPS test relies on this CA file; the plain HTTP tests do not need it.
        s.http.ca_file = sim_.ca_file();
        s.push_url = sim_.push_url();
        corvane::config::set_settings(s);
        // Requests differ in which of these addresses they read, so all four must lead to the
        // simulator.
        g_requestUrl = g_accountUrl = g_accountUrl2 = g_serverUrl = sim_.account_url();
        set_login_values("user1", "Pass1234");
        copy_account_values();
    }
    void TearDown() override {
        ::unsetenv("CORVANE_DATA_DIR");
        // The addresses above need no reset, because each SetUp assigns them again.
        corvane::config::set_settings(corvane::config::ClientSettings::defaults());
    }
    std::string reply(const std::string& name) const {
        return test_support::read_text(dir_.path() / "data" / name);
    }
    // The one request of `type` that reached the server.
    std::string arrived(const std::string& type) {
        // EXPECT is used because the ASSERT macros cannot stand in a function that returns a
        // value. The empty check on the return then keeps back() off an empty list, and the
        // caller's comparison fails on the empty string instead.
        EXPECT_TRUE(sim_.wait_for_requests(type, 1, kWaitMs));
        const auto requests = sim_.requests_of(type);
        EXPECT_EQ(requests.size(), 1u) << type;
        return requests.empty() ? std::string() : requests.back().body;
    }
    // A failed ASSERT leaves only this helper; the test body that called it goes on.
    static void finish(AccountExchange& exchange) { ASSERT_TRUE(exchange.wait_for(kWaitMs)); }

    // gtest makes a new fixture object for each test, so the log and the folder start empty.
    // arrived() counts on that when it expects exactly one request of a type.
    test_support::Cloudsim sim_;
    test_support::TempDir dir_;
};

TEST_F(CloudsimExchangeTest, TheLoginsFourRequestsArriveExactAndAreAnswered) {
    // The expected login body takes the address from the same call on the same machine, so the
    // test holds on any host. The zeros keep the buffer a proper string if the call writes
    // nothing.
    char mac[corvane::account::kMacAddressBufferBytes] = "00-00-00-00-00-00";
    corvane::account::GetMacAddress(mac);
    // All four are started before the first wait, so they may overlap. The pointers must stay
    // alive until then, because destroying a running exchange cancels it.
    auto login = corvane::account::StartUserLoginReq();
    auto devices = corvane::account::StartPostRemoteInfoReq();
    auto storage = corvane::account::StartGetDevicesStorageType();
    auto services = corvane::account::StartGetStorageServices();
    for (AccountExchange* e : {login.get(), devices.get(), storage.get(), services.get()}) {
        finish(*e);
        EXPECT_EQ(e->result().status, ExchangeStatus::kStored);
    }
    // These three requests name gb2312 where the login names GBK. The three spaces after "xml" are
    // part of the exact bytes.
    const std::string d1 = "<?xml   version='1.0' encoding=\"gb2312\"?><SPPacket><MsgType>";
    EXPECT_EQ(arrived("UserLoginReq"),
              "<?xml   version='1.0' "
              "encoding=\"GBK\"?><SPPacket><MsgType>UserLoginReq</MsgType><Version>1.0"
              "</Version><UserName>user1</UserName><UserPwd>Pass1234</UserPwd><CpuID>11111</"
              "CpuID><MacAddress>" +
                  std::string(mac) + "</MacAddress></SPPacket>");
    EXPECT_EQ(arrived("PostRemoteInfoReq"),
              d1 + "PostRemoteInfoReq</MsgType><Version>1.0</Version><UserID>user1"
                   "</UserID><UserPwd>Pass1234</UserPwd></SPPacket>");
    EXPECT_EQ(arrived("GetDevicesStorageType"),
              d1 + "GetDevicesStorageType</MsgType><Version>1.0.1</Version><UserToken>user1</"
                   "UserToken></SPPacket>");
    EXPECT_EQ(arrived("GetStorageServices"),
              d1 + "GetStorageServices</MsgType><Version>1.0.1</Version><UserToken>user1</"
                   "UserToken></SPPacket>");
    EXPECT_NE(reply("login.xsf").find("<Result>0</Result>"), std::string::npos)
        << reply("login.xsf");
    // The device list keeps the server's GBK names byte for byte.
    EXPECT_NE(reply("rduan.xsf").find(platform::text::utf8_to_gbk("客厅摄像机")),
              std::string::npos);
    EXPECT_NE(reply("rduan.xsf").find("SN0002"), std::string::npos);
    EXPECT_NE(reply("OpenState.xsf").find("SN0001"), std::string::npos);
    EXPECT_NE(reply("PlatServices.xsf").find("ServerTypeID"), std::string::npos);
}

TEST_F(CloudsimExchangeTest, AUserNameAndPasswordFullOfMarkupLogIn) {
    set_login_values("a&b<c>\"d'", "p&<>\"'1");
    auto login = corvane::account::StartUserLoginReq();
    finish(*login);
    const std::string body = arrived("UserLoginReq");
    // Each ampersand has to be escaped once and before the other characters. Done last, it would
    // turn the "&lt;" made from "<" into "&amp;lt;".
    EXPECT_NE(
        body.find(
            "<UserName>a&amp;b&lt;c&gt;&quot;d&apos;</UserName><UserPwd>p&amp;&lt;&gt;&quot;&apos;1"
            "</UserPwd>"),
        std::string::npos)
        << body;
    // The server parsed the values back to the account's own.
    EXPECT_NE(reply("login.xsf").find("<Result>0</Result>"), std::string::npos)
        << reply("login.xsf");
}

TEST_F(CloudsimExchangeTest, RegistrationRecoveryAndTheSettingsPagesRequests) {
    // The start functions for registration and recovery take no arguments, so their values must be
    // in these globals beforehand.
    g_regEmail = "new1@corvane.test";
    g_regPwd = "Secret99";
    g_findPwdEmail = "new1@corvane.test";
    auto reg = corvane::account::StartUserRegReq();
    finish(*reg);
    EXPECT_NE(reply("Reg.xsf").find("<Result>0</Result>"), std::string::npos) << reply("Reg.xsf");
    auto find = corvane::account::StartUseFindPwdReq();
    finish(*find);
    EXPECT_EQ(arrived("UseFindPwdReq"),
              "<?xml   version='1.0' encoding=\"gb2312\"?><SPPacket><MsgType>UseFindPwdReq"
              "</MsgType><Version>1.0</Version><UserEmail>new1@corvane.test</UserEmail>"
              "</SPPacket>");
    EXPECT_FALSE(reply("fpwd.xsf").empty());

    // The camera name mixes markup characters with Chinese, so escaping and the code page
    // conversion are tested on one value.
    corvane::account::ActiveServerDevice device{
        "0", "00:11:22:33:44:99", "SN9001", "", "admin", "plenk", "8001", "8002", "门 & <窗>", "1"};
    auto active = corvane::account::StartPostActiveServerReq(device);
    finish(*active);
    EXPECT_EQ(active->result().status, ExchangeStatus::kStored);
    const std::string body = arrived("PostActiveServerReq");
    // The expected piece is converted as a whole, since the escapes are ASCII and come out
    // unchanged in GBK. ChannelName is not among the device's values; the request adds it.
    EXPECT_NE(
        body.find(platform::text::utf8_to_gbk("IpcName=\"门 &amp; &lt;窗&gt;\" ChannelNum=\"1\" "
                                              "ChannelName=\"1通道\"/></SPPacket>")),
        std::string::npos);
    // This answer carries its result as an attribute, not as an element like the login's.
    EXPECT_NE(reply("SNInf.xsf").find("Result=\"0\""), std::string::npos) << reply("SNInf.xsf");

    auto order = corvane::account::StartAddSService({"user1", "2026-12-14 23:00:00", "30", "7"});
    finish(*order);
    EXPECT_NE(reply("afCloud.xsf").find("<ErrorCode>0</ErrorCode>"), std::string::npos)
        << reply("afCloud.xsf");

    // The values are matched by position, and the address is passed in instead of being looked up.
    auto rename = corvane::account::StartAccountRequest(
        AccountRequest::kPostMfyRemoteReqChannels,
        {g_accountUser2, g_accountPwd2, "1001", "admin", "plenk", "客厅 & 门", "4", "0"},
        g_accountUrl2);
    finish(*rename);
    EXPECT_NE(reply("BindInf.xsf").find("<Result>0</Result>"), std::string::npos)
        << reply("BindInf.xsf");
}

TEST_F(CloudsimExchangeTest, PushPagesOfTwentyFromTheServlet) {
    // Messages 40 to 59 are asked for; the last argument, 3, ends up in the name of the reply
    // file.
    auto page = corvane::account::StartAccountRequest(AccountRequest::kClientGetPushAlarmInfo,
                                                      {g_userName, "300", "40", "59"},
                                                      corvane::config::settings().push_url, 3);
    finish(*page);
    EXPECT_EQ(page->result().status, ExchangeStatus::kStored);
    const std::string text = reply("AlarmInfo/pAlarmInfo3.xsf");
    EXPECT_NE(text.find("<TotalNum>45</TotalNum>"), std::string::npos) << text;
    size_t groups = 0;
    // Each search resumes one character past the last hit, so no tag is counted twice. The
    // open-ended "<MsgGroup" also matches tags with attributes.
    for (size_t at = text.find("<MsgGroup"); at != std::string::npos;
         at = text.find("<MsgGroup", at + 1))
        ++groups;
    // With 45 messages counted from 0, the last is 44, so the page holds 45 - 40 = 5 of the 20
    // asked for.
    EXPECT_EQ(groups, 5u);  // messages 40 to 44
}

TEST_F(CloudsimExchangeTest, EachFaultModeOfTheServer) {
    // The status judges the transfer and not the content: a malformed body or one without a result
    // is stored, and it is the reader that finds no answer in it.
    struct Case {
        const char* mode;
        ExchangeStatus status;
        bool empty;
    } cases[] = {
        {"delay", ExchangeStatus::kFailed, true},
        {"empty", ExchangeStatus::kStored, true},
        {"http500", ExchangeStatus::kFailed, true},
        {"cut", ExchangeStatus::kFailed, true},
        {"malformed", ExchangeStatus::kStored, false},
        {"no-result", ExchangeStatus::kStored, false},
        {"redirect", ExchangeStatus::kFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(sim_.clear_log());
        // The delay is 6000 ms against a time-out of 3000 ms, so the client gives up first.
        ASSERT_TRUE(sim_.set_fault("UserLoginReq", c.mode,
                                   std::string(c.mode) == "delay" ? kTimeoutMs * 2 : 0));
        // A successful answer is planted first; if the exchange left it in place, the login would
        // read it as its own.
        test_support::write_text(dir_.path() / "data" / "login.xsf",
                                 "<SPPacket><Result>0</Result></SPPacket>");
        auto login = corvane::account::StartUserLoginReq();
        finish(*login);
        EXPECT_EQ(login->result().status, c.status);
        const std::string text = reply("login.xsf");
        EXPECT_EQ(text.empty(), c.empty) << text;
        // Whatever came, the login finds no answer in it (and no stale one).
        EXPECT_EQ(corvane::account::ReadReplyResult(dir_.path() / "data" / "login.xsf"),
                  std::nullopt)
            << text;
        // A redirect is not followed.
        for (const auto& r : sim_.requests())
            EXPECT_EQ(r.target.find("redirected"), std::string::npos);
        ASSERT_TRUE(sim_.clear_faults());
    }
}

TEST_F(CloudsimExchangeTest, HttpsIsVerifiedWithTheTestCa) {
    // Only the address this request reads is switched to HTTPS.
    g_requestUrl = sim_.account_https_url();
    auto services = corvane::account::StartGetStorageServices();
    finish(*services);
    EXPECT_EQ(services->result().status, ExchangeStatus::kStored);

    corvane::net::HttpRequest get;
    get.method = corvane::net::HttpMethod::kGet;
    // The options still hold the test CA, but this server's certificate does not verify against
    // it, so the exchange ends in a TLS error without a body.
    get.url = sim_.untrusted_cloud_url() + "method=nsp.VFS.lsdir&access_token=x";
    auto reply = corvane::net::http_exchange(get, corvane::net::http_options_from_settings());
    EXPECT_EQ(reply.error, corvane::net::HttpError::kTls);
    EXPECT_TRUE(reply.body.empty());
}

}  // namespace
