// Account requests over loopback against a recording HTTP peer: the bytes
// that arrive, the reply files (both forms, their modes), every fault a
// server shows, stale replies, cancelling, the busy flag and the callback
// to the GUI thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTimer>
#include <functional>

#include "corvane/account/account_requests.h"
#include "corvane/account/mac_address.h"
#include "corvane/account/reply_result.h"
#include "platform/base/text.h"
#include "tests/corvane_requests/request_fixture.h"
#include "tests/support/wait.h"

namespace {

using corvane::account::AccountExchange;
using corvane::account::AccountRequest;
using corvane::account::ExchangeStatus;
using corvane_test::Fault;
using namespace corvane::app;

// Requests run in the background against a loopback peer that logs what arrives and answers with
// the reply or fault set on it. A test sets the peer up first, starts an exchange, waits for its
// end, and then checks the status, the peer's log and the reply file. Replies are kept in two
// forms: the streamed form stores the bytes as they came and leaves an empty file on failure,
// while the text form converts to the code page and leaves no file on failure. The addresses and
// the busy flag are globals shared with the code under test.
class ExchangeTest : public corvane_test::RequestTest {
protected:
    // Waits for the end of `exchange`, bounded.
    void finish(AccountExchange& exchange) {
        // The slack on top of the time-out lets an exchange that ends by timing out still count as
        // finished. A failed ASSERT leaves only this helper, not the test.
        ASSERT_TRUE(exchange.wait_for(corvane_test::kTestTimeoutMs + corvane_test::kWaitSlackMs));
    }
    mode_t mode_of(const std::filesystem::path& p) {
        // Zeroed first, so that a missing file gives mode 0 and fails the comparison instead of
        // reading stray memory.
        struct stat st {};
        ::stat(p.c_str(), &st);
        // The mask drops the file type but keeps the set-id and sticky bits, so a comparison with
        // 0600 notices those too.
        return st.st_mode & 07777;
    }
};

TEST_F(ExchangeTest, TheLoginDialogsRequestsArriveByteExactAndTheirRepliesAreKept) {
    g_findPwdEmail = "find@corvane.test";
    g_regEmail = "new@corvane.test";
    // Holds an ampersand and both angle brackets, so the registration body must show
    // "newpw&amp;&lt;1&gt;".
    g_regPwd = "newpw&<1>";
    const std::string d1 = "<?xml   version='1.0' encoding=\"gb2312\"?><SPPacket><MsgType>";
    // The six start functions take no arguments and read their values from globals, so a plain
    // function pointer is enough.
    struct Case {
        std::unique_ptr<AccountExchange> (*start)();
        std::string body;  // without the MAC address of the login
        std::string reply_file;
    };
    // The login's body contains this machine's address, so the expected text is built at run time.
    char mac[corvane::account::kMacAddressBufferBytes] = "00-00-00-00-00-00";
    corvane::account::GetMacAddress(mac);
    const Case cases[] = {
        {&corvane::account::StartUserLoginReq,
         "<?xml   version='1.0' "
         "encoding=\"GBK\"?><SPPacket><MsgType>UserLoginReq</MsgType><Version>1.0</Version>"
         "<UserName>user1</UserName><UserPwd>pw1</UserPwd><CpuID>11111</CpuID><MacAddress>" +
             std::string(mac) + "</MacAddress></SPPacket>",
         "login.xsf"},
        {&corvane::account::StartPostRemoteInfoReq,
         d1 + "PostRemoteInfoReq</MsgType><Version>1.0</Version><UserID>user1</"
              "UserID><UserPwd>pw1</UserPwd>"
              "</SPPacket>",
         "rduan.xsf"},
        {&corvane::account::StartUseFindPwdReq,
         d1 + "UseFindPwdReq</MsgType><Version>1.0</Version><UserEmail>find@corvane.test</"
              "UserEmail></SPPacket>",
         "fpwd.xsf"},
        {&corvane::account::StartUserRegReq,
         d1 + "UserRegReq</MsgType><Version>1.0</Version><UserName>new@corvane.test</UserName>"
              "<UserPwd>newpw&amp;&lt;1&gt;</UserPwd></SPPacket>",
         "Reg.xsf"},
        {&corvane::account::StartGetDevicesStorageType,
         d1 + "GetDevicesStorageType</MsgType><Version>1.0.1</Version><UserToken>user1</"
              "UserToken></SPPacket>",
         "OpenState.xsf"},
        {&corvane::account::StartGetStorageServices,
         d1 + "GetStorageServices</MsgType><Version>1.0.1</Version><UserToken>user1</UserToken></"
              "SPPacket>",
         "PlatServices.xsf"},
    };
    // A reply in GBK with a name the code page must keep byte for byte.
    const std::string reply =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><SPPacket><Result>0</Result><Remote Name=\"" +
        platform::text::utf8_to_gbk("门口") + "\"/></SPPacket>";
    // One reply serves all six requests. It is already in GBK and says so, which is why the stored
    // file must equal it exactly.
    peer_.set_reply(reply, "text/xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply_file);
        // Without this the count below would include the requests of the earlier rounds.
        peer_.clear_requests();
        auto exchange = c.start();
        finish(*exchange);
        EXPECT_EQ(exchange->result().status, ExchangeStatus::kStored);
        const auto requests = peer_.requests();
        // ASSERT, because the lines below index the first request.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, "/account");
        EXPECT_EQ(requests[0].body, c.body);
        // The user's name and password travel in the body alone; neither header may appear.
        EXPECT_EQ(requests[0].header("Cookie"), "");
        EXPECT_EQ(requests[0].header("Authorization"), "");
        EXPECT_EQ(test_support::read_text(data(c.reply_file)), reply);
        // Replies hold account data, so only the owner may read or write them.
        EXPECT_EQ(mode_of(data(c.reply_file)), 0600u);
        // What the login dialog then reads.
        EXPECT_EQ(corvane::account::ReadReplyResult(data(c.reply_file)), "0");
        // The file holds GBK, but the reader hands out UTF-8, so the plain literal matches.
        EXPECT_EQ(corvane::account::ReadReplyChildAttribute(data(c.reply_file), "Remote", "Name"),
                  "门口");
    }
    EXPECT_EQ(mode_of(dir_.path() / "data"), 0700u);
}

TEST_F(ExchangeTest, TheSettingsPagesRequestsGoAsTextRepliesInTheCodePage) {
    // A UTF-8 reply that says so: the stored file is the same text in GBK.
    const std::string utf8_reply =
        "<?xml version=\"1.0\"?><SPPacket><Remote Result=\"0\" Name=\"门口\"/></SPPacket>";
    // Only the header names UTF-8 here; the XML head names no encoding.
    peer_.set_reply(utf8_reply, "text/xml; charset=utf-8");
    corvane::account::ActiveServerDevice device{
        "3", "00:11:22:33:44:55", "SN1", "A1", "admin", "p<w", "8001", "8002", "cam & co", "1"};
    auto active = corvane::account::StartPostActiveServerReq(device);
    finish(*active);
    ASSERT_EQ(active->result().status, ExchangeStatus::kStored);
    ASSERT_EQ(peer_.requests().size(), 1u);
    // The whole body is sent in GBK, including the channel name, which the request adds itself.
    // The "<" in the password and the "&" in the camera name arrive escaped.
    EXPECT_EQ(
        peer_.requests()[0].body,
        platform::text::utf8_to_gbk(
            "<?xml version='1.0' "
            "encoding=\"gb2312\"?><SPPacket><MsgType>PostActiveServerReq</MsgType>"
            "<Version>1.0</Version><UserID>user1</UserID><ServerID>2</ServerID><Remote ID=\"3\" "
            "MacAdr=\"00:11:22:33:44:55\" SN=\"SN1\" ActiveID=\"A1\" ViewUser=\"admin\" "
            "ViewPwd=\"p&lt;w\" "
            "TcpPort=\"8001\" UdpPort=\"8002\" IpcName=\"cam &amp; co\" ChannelNum=\"1\" "
            "ChannelName=\"1通道\"/></SPPacket>"));
    // Stored in the code page, and saying so, so that the reader decodes it once.
    EXPECT_EQ(
        test_support::read_text(data("SNInf.xsf")),
        platform::text::utf8_to_gbk("<?xml version=\"1.0\" encoding=\"GBK\"?><SPPacket><Remote "
                                    "Result=\"0\" Name=\"门口\"/></SPPacket>"));
    // This reply has its result as an attribute of Remote, so it is read by element and attribute
    // name.
    EXPECT_EQ(corvane::account::ReadReplyChildAttribute(data("SNInf.xsf"), "Remote", "Result"),
              "0");
    EXPECT_EQ(corvane::account::ReadReplyChildAttribute(data("SNInf.xsf"), "Remote", "Name"),
              "门口");
    EXPECT_EQ(mode_of(data("SNInf.xsf")), 0600u);

    peer_.clear_requests();
    auto order = corvane::account::StartAddSService({"user1", "2024-05-06 07:08:09", "30", "7"});
    finish(*order);
    ASSERT_EQ(peer_.requests().size(), 1u);
    // This request's head differs from the others: double quotes around 1.0, two spaces before the
    // encoding and a "v" in the version. The four values land in UserToken, CurrentTime, Sizes and
    // Times, in that order.
    EXPECT_EQ(peer_.requests()[0].body,
              "<?xml version=\"1.0\"  "
              "encoding=\"gb2312\"?><SPPacket><MsgType>AddSService</MsgType><Version>v1.0.1"
              "</Version><UserToken>user1</UserToken><CurrentTime>2024-05-06 "
              "07:08:09</CurrentTime><Sizes>30"
              "</Sizes><Times>7</Times></SPPacket>");
    EXPECT_TRUE(std::filesystem::exists(data("afCloud.xsf")));
}

TEST_F(ExchangeTest, PushPagesGoToTheirFoldersWithPrivateModes) {
    // The last argument is the page number, which becomes the 3 in pAlarmInfo3.xsf.
    auto page = corvane::account::StartAccountRequest(AccountRequest::kClientGetPushAlarmInfo,
                                                      {"user1", "300", "40", "59"},
                                                      peer_.url("/controlServlet"), 3);
    finish(*page);
    EXPECT_EQ(page->result().status, ExchangeStatus::kStored);
    ASSERT_EQ(peer_.requests().size(), 1u);
    EXPECT_EQ(peer_.requests()[0].target, "/controlServlet");
    EXPECT_TRUE(std::filesystem::exists(data("AlarmInfo/pAlarmInfo3.xsf")));
    // The exchange's folder must be as private as its file, since the names inside it could be
    // listed otherwise.
    EXPECT_EQ(mode_of(data("AlarmInfo")), 0700u);
    EXPECT_EQ(mode_of(data("AlarmInfo/pAlarmInfo3.xsf")), 0600u);
}

TEST_F(ExchangeTest, EachRequestGoesToItsTablesAddress) {
    // The settings are copied, changed and set again as a whole, so the other values of the
    // fixture stay as they were.
    corvane::config::ClientSettings s = corvane::config::settings();
    s.push_url = peer_.url("/controlServlet");
    corvane::config::set_settings(s);
    // Each address gets a path of its own, so the target that arrives tells which one the request
    // used.
    g_requestUrl = peer_.url("/request");
    g_accountUrl = peer_.url("/account1");
    g_accountUrl2 = peer_.url("/account2");
    g_serverUrl = peer_.url("/server");
    const struct {
        AccountRequest request;
        std::vector<std::string> values;
        const char* target;
    } cases[] = {
        {AccountRequest::kClientGetPushSysInfo, {"user1", "300", "0", "19"}, "/controlServlet"},
        {AccountRequest::kPostMfyRemoteReqChannels,
         {"u", "p", "R", "v", "w", "n", "4", "1"},
         "/account2"},
        {AccountRequest::kPostDelRemoteReq, {"u", "p", "R", "v", "w", "n"}, "/account1"},
        {AccountRequest::kSetStorageServices, {"u", "SN", "3"}, "/request"},
        {AccountRequest::kAddSService, {"u", "t", "30", "7"}, "/server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        peer_.clear_requests();
        // No address is passed here, so the exchange has to look it up from the request. The 1 is
        // the page number seen in pSysInfo1.xsf below.
        auto exchange = corvane::account::StartAccountRequest(c.request, c.values, 1);
        finish(*exchange);
        ASSERT_EQ(peer_.requests().size(), 1u);
        EXPECT_EQ(peer_.requests()[0].target, c.target);
    }
    EXPECT_TRUE(std::filesystem::exists(data("SysInfo/pSysInfo1.xsf")));
}

TEST_F(ExchangeTest, RepliesAroundOnePieceAreCopiedWhole) {
    // The sizes sit on both sides of 1024 bytes, with the empty and the one-byte reply as the
    // lower edge. 70000 bytes make 68 full pieces of 1024 and a rest of 368.
    for (size_t size :
         {size_t{0}, size_t{1}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{70000}}) {
        SCOPED_TRACE(size);
        std::string reply(size, 'x');
        // 131 is odd, so 256 steps run through every byte value once: 0, 131, 6, 137 and so on.
        // Zero bytes and line ends are among them, so handling the reply as text would show.
        for (size_t i = 0; i < size; ++i)
            reply[i] = static_cast<char>(i * 131 % 256);
        peer_.set_reply(reply, "application/octet-stream");
        auto exchange = corvane::account::StartGetStorageServices();
        finish(*exchange);
        EXPECT_EQ(exchange->result().status, ExchangeStatus::kStored);
        EXPECT_EQ(test_support::read_text(data("PlatServices.xsf")), reply);
    }
}

// What one fault must lead to in both forms. The HTTP status is 0 where no response came at all,
// as with a delay or a closed connection; a reply cut short still reports 200, although the
// exchange failed.
struct FaultCase {
    Fault fault;
    ExchangeStatus status;
    long http_status;
    const char* streamed_file;  // what the streamed form leaves; "" empty file
    bool text_file;             // whether the text form leaves a file
};

TEST_F(ExchangeTest, EveryFaultEndsWithinTheTimeOutAndLeavesNoStaleReply) {
    const FaultCase cases[] = {
        {Fault::kDelay, ExchangeStatus::kFailed, 0, "", false},
        {Fault::kEmpty, ExchangeStatus::kStored, 200, "", true},
        // An error page is no reply: the exchange fails, its body is not kept.
        {Fault::kHttp500, ExchangeStatus::kFailed, 500, "", false},
        {Fault::kCut, ExchangeStatus::kFailed, 200, "", false},
        {Fault::kMalformed, ExchangeStatus::kStored, 200,
         "<?xml version=\"1.0\"?><SPPacket><Result>0</Res", true},
        {Fault::kNoResult, ExchangeStatus::kStored, 200,
         "<?xml version=\"1.0\"?><SPPacket><Other>1</Other></SPPacket>", true},
        {Fault::kRedirect, ExchangeStatus::kFailed, 302, "", false},
        {Fault::kClose, ExchangeStatus::kFailed, 0, "", false},
    };
    // It reads as a success, so a file left untouched by a failed request would pass for a good
    // answer.
    const std::string stale = "<SPPacket><Result>0</Result></SPPacket>";
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // The delay is three times the time-out, so the client gives up before the reply is sent.
        peer_.set_fault(c.fault, corvane_test::kTestTimeoutMs * 3);
        // Streamed form: the login.
        test_support::write_text(data("login.xsf"), stale);
        // The flag is a global, so each round starts it from a known value.
        g_remoteInfoBusy = 0;
        auto login = corvane::account::StartUserLoginReq();
        auto devices = corvane::account::StartPostRemoteInfoReq();
        // Busy while it runs; only a reply held back is sure to run still
        // (a fault answered at once may already have ended it).
        if (c.fault == Fault::kDelay) {
            // Nothing waits between the start and this check, so the flag must be raised by the
            // start itself.
            EXPECT_EQ(g_remoteInfoBusy.load(), 1);
        }
        // Text form: a rename from the device list.
        test_support::write_text(data("BindInf.xsf"), stale);
        // No page number is given, and the address is passed in.
        auto rename = corvane::account::StartAccountRequest(
            AccountRequest::kPostMfyRemoteReq, {"user1", "pw1", "R1", "admin", "v", "n"},
            peer_.url());
        finish(*login);
        finish(*devices);
        finish(*rename);
        EXPECT_EQ(login->result().status, c.status);
        EXPECT_EQ(login->result().http_status, c.http_status);
        // The flag must drop after failures too, and before the wait returns; otherwise a device
        // list request that had ended would still look busy.
        EXPECT_EQ(g_remoteInfoBusy.load(), 0);
        EXPECT_EQ(test_support::read_text(data("login.xsf")), c.streamed_file);
        // Nothing a reader could take for an answer.
        EXPECT_EQ(corvane::account::ReadReplyResult(data("login.xsf")), std::nullopt);
        // Covers three cases at once: no file, a file with broken markup, and sound markup without
        // a result.
        EXPECT_EQ(corvane::account::ReadReplyResult(data("BindInf.xsf")), std::nullopt);
        EXPECT_TRUE(std::filesystem::exists(data("login.xsf")));
        // On failure the text form removes the stale file, where the streamed form leaves an empty
        // one.
        EXPECT_EQ(std::filesystem::exists(data("BindInf.xsf")), c.text_file);
        if (c.text_file) {
            EXPECT_NE(test_support::read_text(data("BindInf.xsf")), stale);
        }
        if (c.fault == Fault::kRedirect) {
            // Not followed: one request per exchange, none to the new place.
            for (const auto& r : peer_.requests())
                EXPECT_NE(r.target, "/moved");
        }
        EXPECT_EQ(corvane_test::TempFilesIn(data("")), std::vector<std::string>{});
        // The redirect check goes through the whole log, so it must not carry requests from round
        // to round.
        peer_.clear_requests();
    }
}

TEST_F(ExchangeTest, ALateReplyNeverReplacesANewerOne) {
    using Start = std::function<std::unique_ptr<AccountExchange>()>;
    // The two cases cover both forms, the login streamed and BindInf.xsf as text. Their start
    // calls take different arguments, hence the function wrapper.
    const struct {
        const char* reply_file;
        Start start;
    } cases[] = {
        {"login.xsf", [] { return corvane::account::StartUserLoginReq(); }},
        {"BindInf.xsf",
         [this] {
             return corvane::account::StartAccountRequest(
                 AccountRequest::kPostDelRemoteReq, {"u", "p", "R", "v", "w", "n"}, peer_.url());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply_file);
        peer_.clear_requests();
        peer_.set_reply("<SPPacket><Result>old</Result></SPPacket>");
        peer_.set_fault(Fault::kDelay, 1500);
        auto older = c.start();
        // The peer may only be changed once the first request has reached it. Changed earlier, the
        // first request could miss the delay and end before the second.
        ASSERT_TRUE(test_support::wait_until([&] { return peer_.requests().size() == 1; }, 10000));
        peer_.set_reply("<SPPacket><Result>new</Result></SPPacket>");
        peer_.set_fault(Fault::kNone);
        auto newer = c.start();
        // The newer exchange is waited for first: it is answered at once, while the older one is
        // held back for 1500 ms.
        finish(*newer);
        EXPECT_EQ(newer->result().status, ExchangeStatus::kStored);
        finish(*older);
        // The older exchange did get its reply, but gave up its claim to the file, so it reports
        // neither success nor failure.
        EXPECT_EQ(older->result().status, ExchangeStatus::kSuperseded);
        EXPECT_EQ(corvane::account::ReadReplyResult(data(c.reply_file)), "new");
        // The late reply's own file went with it.
        EXPECT_EQ(corvane_test::TempFilesIn(data("")), std::vector<std::string>{});
    }
}

// A reply replaces its file only where the file was asked for: a folder on
// the way turned into a link while the reply was on its way gets nothing
// (the reply is not written through it), and no temporary file stays.
TEST_F(ExchangeTest, AFolderLinkedAwayDuringTheExchangeGetsNothing) {
    const std::filesystem::path elsewhere = dir_.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The half second leaves time to swap the folder while the exchange waits for its reply.
    peer_.set_fault(Fault::kDelay, 500);
    auto page = corvane::account::StartAccountRequest(AccountRequest::kClientGetPushAlarmInfo,
                                                      {"user1", "300", "0", "19"},
                                                      peer_.url("/controlServlet"), 1);
    // The folder and the empty reply file are made before the request is sent, so once it has
    // arrived there is something to rename.
    ASSERT_TRUE(test_support::wait_until([&] { return peer_.requests().size() == 1; }, 10000));
    // After these two steps the old path leads to the other folder, while the real one lives on
    // under a new name.
    std::filesystem::rename(data("AlarmInfo"), data("AlarmInfo.was"));
    std::filesystem::create_directory_symlink(elsewhere, data("AlarmInfo"));
    finish(*page);
    // The transfer went well and only the storing failed, hence a status of its own.
    EXPECT_EQ(page->result().status, ExchangeStatus::kFileFailed);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    // The file made before the request is where it was, empty.
    EXPECT_EQ(test_support::read_text(data("AlarmInfo.was/pAlarmInfo1.xsf")), "");
    EXPECT_EQ(corvane_test::TempFilesIn(data("AlarmInfo.was")), std::vector<std::string>{});
}

TEST_F(ExchangeTest, NoServerLeavesAnEmptyStreamedReplyAndClearsTheBusyFlag) {
    g_requestUrl = "http://127.0.0.1:1/account";  // nothing listens on port 1
    // An old device list is put in place to show that it is emptied even when no connection is
    // made.
    test_support::write_text(data("rduan.xsf"), "<SPPacket><Remote/></SPPacket>");
    auto devices = corvane::account::StartPostRemoteInfoReq();
    finish(*devices);
    EXPECT_EQ(devices->result().status, ExchangeStatus::kFailed);
    // The error tells a refused connection from a time-out or an HTTP error.
    EXPECT_EQ(devices->result().http_error, corvane::net::HttpError::kConnect);
    EXPECT_EQ(test_support::read_text(data("rduan.xsf")), "");
    EXPECT_EQ(g_remoteInfoBusy.load(), 0);

    g_requestUrl = "";  // no [PlatForm1]: fails at once
    auto login = corvane::account::StartUserLoginReq();
    // An exchange that fails before sending anything must still end the wait.
    finish(*login);
    EXPECT_EQ(login->result().status, ExchangeStatus::kFailed);
}

TEST_F(ExchangeTest, CancellingEndsASlowExchangeAtOnce) {
    peer_.set_fault(Fault::kDelay, 60000);
    corvane::config::ClientSettings s = corvane::config::settings();
    // With the reply and the time-out both 60 seconds away, nothing but the cancel can end the
    // exchange within the wait below.
    s.http.timeout_ms = 60000;
    corvane::config::set_settings(s);
    auto login = corvane::account::StartUserLoginReq();
    // Waiting for the request to arrive makes the cancel hit an exchange that is waiting for its
    // reply, not one still starting.
    ASSERT_TRUE(test_support::wait_until([&] { return !peer_.requests().empty(); }, 10000));
    login->cancel();
    // The bound is the slack alone, without a time-out added, which is what shows that the cancel
    // took effect.
    ASSERT_TRUE(login->wait_for(corvane_test::kWaitSlackMs));
    EXPECT_EQ(login->result().status, ExchangeStatus::kCancelled);
    EXPECT_EQ(test_support::read_text(data("login.xsf")), "");
    EXPECT_EQ(corvane_test::TempFilesIn(data("")), std::vector<std::string>{});
    // Destroying a running exchange cancels and joins it.
    auto again = corvane::account::StartUserLoginReq();
    // The 60 second delay still holds, so this exchange has no reply yet when it is destroyed.
    again.reset();
}

TEST_F(ExchangeTest, TheFinishedCallbackRunsOnTheContextsThread) {
    // QCoreApplication keeps a reference to argc and the pointer to argv, so these must outlive
    // it.
    int argc = 1;
    char name[] = "exchange_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QObject context;
    corvane::account::ExchangeParams params;
    params.request = AccountRequest::kGetDevicesStorageType;
    params.values = {"user1"};
    params.url = peer_.url();
    // Built directly and not through a start function, so that the callback can be set before the
    // exchange runs.
    AccountExchange exchange(params);
    bool called = false;
    std::thread::id called_on;
    // The callback runs in this thread's event loop, so it can write the locals without a lock.
    exchange.on_finished(&context, [&](const corvane::account::ExchangeResult& r) {
        called = true;
        called_on = std::this_thread::get_id();
        EXPECT_TRUE(r.stored());
        // The reply is complete when the callback runs.
        EXPECT_EQ(test_support::read_text(data("OpenState.xsf")),
                  corvane_test::HttpPeer::kDefaultReply);
        app.quit();
    });
    ASSERT_TRUE(exchange.start());
    // If the callback never comes, this timer ends the loop and the check below fails, where the
    // test would otherwise hang.
    QTimer::singleShot(corvane_test::kTestTimeoutMs + corvane_test::kWaitSlackMs, &app,
                       &QCoreApplication::quit);
    app.exec();
    EXPECT_TRUE(called);
    EXPECT_EQ(called_on, std::this_thread::get_id());

    // A context that is gone before the end gets no call.
    bool late_called = false;
    {
        // The context lives on the heap so that it can be destroyed while the exchange is still
        // running.
        auto gone = std::make_unique<QObject>();
        AccountExchange late(params);
        late.on_finished(gone.get(),
                         [&](const corvane::account::ExchangeResult&) { late_called = true; });
        ASSERT_TRUE(late.start());
        gone.reset();
        ASSERT_TRUE(late.wait_for(corvane_test::kTestTimeoutMs + corvane_test::kWaitSlackMs));
    }
    // A call that had been queued would be delivered here; without this step the check below would
    // pass without proving anything.
    QCoreApplication::processEvents();
    EXPECT_FALSE(late_called);
}

// The pages start a request and then set its callback: a reply that comes
// before the callback is set (a fast server, a busy machine) is still told.
TEST_F(ExchangeTest, ACallbackSetAfterTheEndIsStillCalled) {
    int argc = 1;
    char name[] = "exchange_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QObject context;
    auto exchange = corvane::account::StartAccountRequest(AccountRequest::kGetDevicesStorageType,
                                                          {"user1"}, peer_.url());
    // The exchange has ended before any callback is set, which is the case under test.
    finish(*exchange);
    bool called = false;
    exchange->on_finished(&context, [&](const corvane::account::ExchangeResult& r) {
        called = true;
        EXPECT_TRUE(r.stored());
        app.quit();
    });
    QTimer::singleShot(corvane_test::kTestTimeoutMs + corvane_test::kWaitSlackMs, &app,
                       &QCoreApplication::quit);
    // The callback may already have run inside on_finished. Its quit() would then have come before
    // the loop started and had no effect, leaving the loop to run until the timer.
    if (!called) app.exec();
    EXPECT_TRUE(called);
}

TEST_F(ExchangeTest, LoopbackNeverGoesThroughAProxyFromTheEnvironment) {
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    ::setenv("no_proxy", "", 1);
    // Nothing listens at the proxy address and no_proxy exempts no host, so a client that followed
    // the environment would fail to connect.
    auto exchange = corvane::account::StartGetStorageServices();
    finish(*exchange);
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
    // A stored reply and one logged request show that the exchange went straight to the peer.
    EXPECT_EQ(exchange->result().status, ExchangeStatus::kStored);
    EXPECT_EQ(peer_.requests().size(), 1u);
}

}  // namespace
