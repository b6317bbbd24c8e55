// The account server and push servlet answer from their model, and the log
// keeps every body byte for byte.
#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "tests/cloudsim/curl_client.h"
#include "tests/cloudsim/sim_suite.h"
#include "tests/support/files.h"

namespace cloudsim_test {
namespace {

class CloudsimAccount : public SimSuite {
protected:
    // Uses EXPECT rather than ASSERT, so a bad reply is reported and its body still goes back to
    // the caller. Each request sent this way also has its status and XML form checked, even where
    // the test looks at one field only.
    std::string ask(const std::string& msg_type, const std::string& version,
                    const std::vector<std::pair<std::string, std::string>>& fields) {
        const CurlReply reply = post(sim().account_url(), packet(msg_type, version, fields));
        EXPECT_EQ(reply.exit_code, 0);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(well_formed_xml(reply.body)) << reply.body;
        return reply.body;
    }
    // Returns the text of the Result element, which holds either a code such as "0" or a whole
    // sentence, so callers compare strings and not numbers.
    std::string login(const std::string& user, const std::string& password) {
        return element_text(ask("UserLoginReq", "1.0",
                                {{"UserName", user},
                                 {"UserPwd", password},
                                 {"CpuID", "11111"},
                                 {"MacAddress", "02-00-00-00-00-01"}}),
                            "Result");
    }
    // The password is fixed, so another user works here only if the model gives it the same one.
    std::string device_list(const std::string& user = "user1") {
        return ask("PostRemoteInfoReq", "1.0", {{"UserID", user}, {"UserPwd", "Pass1234"}});
    }
};

TEST_F(CloudsimAccount, LoginAnswersEveryAccountState) {
    // Success and a wrong password come back as codes, the other refusals as sentences in the same
    // element. A client has to handle both forms.
    const struct {
        const char* user;
        const char* password;
        const char* result;
    } cases[] = {
        {"user1", "Pass1234", "0"},
        {"user1", "wrong", "2"},
        {"nobody", "Pass1234", "User not exists!"},
        {"inactive1", "Pass1234", "The user is not active!"},
        {"expired1", "Pass1234", "The higher authority manager serves already expired!"},
        {"demo@cloudsim.test", "mork5816", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(login(c.user, c.password), c.result) << c.user << " / " << c.password;
}

// The same login goes out twice over TLS, first with the test CA given to curl and then without
// it.
TEST_F(CloudsimAccount, AlsoAnswersOverHttpsVerifiedByTheTestCa) {
    const std::string body = packet("UserLoginReq", "1.0",
                                    {{"UserName", "user1"},
                                     {"UserPwd", "Pass1234"},
                                     {"CpuID", "11111"},
                                     {"MacAddress", "02-00-00-00-00-01"}});
    // curl reads a "@" argument from a file, so the body is written out first and both calls below
    // can send the same bytes.
    const std::string file = test_support::scratch_path("https-login");
    test_support::write_text(file, body);
    const CurlReply reply =
        curl({"--cacert", sim().ca_file(), "--data-binary", "@" + file, sim().account_https_url()});
    EXPECT_EQ(reply.exit_code, 0);
    EXPECT_EQ(element_text(reply.body, "Result"), "0");
    // curl's exit code 60 means that the server's certificate could not be verified, which is what
    // must happen when the test CA is not named.
    EXPECT_EQ(curl({"--data-binary", "@" + file, sim().account_https_url()}).exit_code, 60);
    EXPECT_EQ(sim().requests_of("UserLoginReq").at(0).listener, "account-tls");
}

// The explicit length 5 in the body keeps the NUL and what follows it; a plain C string would end
// there. The 3000 trailing characters make the body long enough for the "100 Continue" case.
TEST_F(CloudsimAccount, LogKeepsMethodTargetHeadersAndBodyBytes) {
    // GBK text, a NUL, a line break and trailing blanks must all survive,
    // also in a body long enough for curl to wait for "100 Continue".
    const std::string body = packet("GetDevicesStorageType", "1.0.1", {{"UserToken", "user1"}}) +
                             gbk("客厅") + std::string("\0\r\n  ", 5) + std::string(3000, 'x');
    const CurlReply reply = post(sim().account_url() + "some/path?x=1", body);
    ASSERT_EQ(reply.status, 200);
    const auto log = sim().requests();
    // Stops the test here if the log is not exactly one entry long, because the lines below index
    // it.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].listener, "account");
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].target, "/some/path?x=1");
    EXPECT_EQ(log[0].msg_type, "GetDevicesStorageType");
    EXPECT_EQ(log[0].body, body);
    // The line break is part of the search text, so a longer number that merely starts with the
    // same digits does not match.
    EXPECT_NE(log[0].headers.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos)
        << log[0].headers;
    EXPECT_GT(log[0].server_us, 0u);
    // The log can be filtered by message type, and a type that was not sent gives an empty list.
    EXPECT_EQ(sim().requests_of("UserLoginReq").size(), 0u);
}

TEST_F(CloudsimAccount, LogTellsWhenEachRequestArrivedOnOneClockThroughResets) {
    constexpr uint32_t kPauseMs = 300;
    login("user1", "Pass1234");
    // Kept by value, so that it can be compared with the same entry once a second request has been
    // logged.
    const auto first = sim().requests().at(0).at_ms;
    platform::sleep_ms(kPauseMs);
    device_list();
    const auto log = sim().requests();
    ASSERT_EQ(log.size(), 2u);
    // A later request must not change the time recorded for an earlier one.
    EXPECT_EQ(log[0].at_ms, first);
    // At least the pause apart (less one for the whole milliseconds).
    EXPECT_GE(log[1].at_ms, first + kPauseMs - 1);
    // A reset empties the log but never sets the clock back.
    ASSERT_TRUE(sim().reset());
    login("user1", "Pass1234");
    // `log` is a copy taken before the reset, so its second entry can still be compared with the
    // first entry of the emptied log.
    EXPECT_GE(sim().requests().at(0).at_ms, log[1].at_ms);
}

TEST_F(CloudsimAccount, DeviceRecordsCarryGbkNamesEscapedMarkupAndFortyChannels) {
    const std::string list = device_list();
    // The blank after the tag name keeps longer names that begin with "Remote" out of the count.
    EXPECT_EQ(count(list, "<Remote "), 4u);
    EXPECT_NE(list.find("RemoteName=\"" + gbk("客厅摄像机") + "\""), std::string::npos);
    // The name holds an ampersand, angle brackets and quotes, and the reply must carry them
    // escaped or the attribute would end early.
    EXPECT_NE(list.find("RemoteName=\"Door &amp; &lt;Gate&gt; &quot;A&quot;\""), std::string::npos);
    EXPECT_NE(list.find("DevNum=\"40\""), std::string::npos);
    // The leading blank makes this match an attribute called exactly SN, not one whose name merely
    // ends in those letters.
    EXPECT_NE(list.find(" SN=\"NVR0040\""), std::string::npos);

    const std::string storage = ask("GetDevicesStorageType", "1.0.1", {{"UserToken", "user1"}});
    // The storage list has its own count: three records here against four in the device list.
    EXPECT_EQ(count(storage, "<Remote "), 3u);
    EXPECT_NE(storage.find("Storagetoken=\"Qm9vay/Ab+Cd=EfGh"), std::string::npos);

    const std::string services = ask("GetStorageServices", "1.0.1", {{"UserToken", "user1"}});
    EXPECT_EQ(count(services, "<Services "), 3u);
    EXPECT_NE(services.find("ServerName=\"" + gbk("7天循环存储") + "\""), std::string::npos);
}

TEST_F(CloudsimAccount, RenameDeleteAndActivationChangeLaterLists) {
    // Puts the packet together by hand and inserts `name` as it stands, so callers must pass text
    // that is already escaped and in GBK. Rename and delete share the same fields; only the
    // message type differs.
    const auto modify = [&](const std::string& type, const std::string& remote_id,
                            const std::string& name) {
        const std::string body = std::string("<?xml version=\"1.0\"  encoding=\"gb2312\"?>") +
                                 "<SPPacket><MsgType>" + type +
                                 "</MsgType><Version>1.0</Version><UserID>user1</UserID>"
                                 "<UserPwd>Pass1234</UserPwd><RemoteID>" +
                                 remote_id +
                                 "</RemoteID><ViewUser>admin</ViewUser><ViewUserPwd>new&amp;pw"
                                 "</ViewUserPwd><RemoteName>" +
                                 name + "</RemoteName></SPPacket>";
        return element_text(post(sim().account_url(), body).body, "Result");
    };
    EXPECT_EQ(modify("PostMfyRemoteReq", "1002", gbk("前门") + " &lt;1&gt;"), "0");
    EXPECT_EQ(modify("PostDelRemoteReq", "1004", "Garage"), "0");
    // Deleting the same device again finds nothing to delete and gives "1" instead of a second
    // "0".
    EXPECT_EQ(modify("PostDelRemoteReq", "1004", "Garage"), "1");
    std::string list = device_list();
    EXPECT_NE(list.find("RemoteName=\"" + gbk("前门") + " &lt;1&gt;\" "), std::string::npos);
    // The password was sent as new&amp;pw and must come back escaped once, not twice:
    // new&amp;amp;pw would fail here.
    EXPECT_NE(list.find("ViewUserPwd=\"new&amp;pw\""), std::string::npos);
    // Looks for the serial number, since that is what identifies the deleted device 1004 in the
    // list.
    EXPECT_EQ(list.find("SN0004"), std::string::npos);

    // Registers a device by serial number. The answer carries Result as an attribute and not as an
    // element, so element_text is not used here.
    const auto activate = [&](const std::string& sn) {
        const std::string body =
            "<?xml version='1.0' encoding=\"gb2312\"?><SPPacket><MsgType>PostActiveServerReq"
            "</MsgType><Version>1.0</Version><UserID>user1</UserID><ServerID>2</ServerID>"
            "<Remote ID=\"1\" MacAdr=\"00-11-22-33-44-55\" SN=\"" +
            sn +
            "\" ActiveID=\"\" ViewUser=\"admin\" ViewPwd=\"\" TcpPort=\"34567\" "
            "UdpPort=\"34568\" IpcName=\"" +
            gbk("新摄像机") + "\" ChannelNum=\"1\" ChannelName=\"" + gbk("1通道") +
            "\"/></SPPacket>";
        const CurlReply reply = post(sim().account_url(), body);
        EXPECT_TRUE(well_formed_xml(reply.body)) << reply.body;
        // Skips the 8 characters of Result=" and takes one character, which is enough for
        // single-digit codes. With no such attribute the empty string comes back and matches none
        // of the expected codes.
        const size_t at = reply.body.find("Result=\"");
        return at == std::string::npos ? std::string() : reply.body.substr(at + 8, 1);
    };
    // The order matters: the first call adds the device to the account, and that is why the same
    // call is refused on the next line.
    EXPECT_EQ(activate("NEW0001"), "0");
    EXPECT_EQ(activate("NEW0001"), "1");   // already this account's
    EXPECT_EQ(activate("DEMO0001"), "4");  // another account's
    list = device_list();
    EXPECT_NE(list.find("SN=\"NEW0001\""), std::string::npos);
    EXPECT_NE(list.find(gbk("新摄像机")), std::string::npos);

    ASSERT_TRUE(sim().reset());
    EXPECT_EQ(count(device_list(), "<Remote "), 4u);
}

TEST_F(CloudsimAccount, ValuesEscapedInTheBodyParseBackAndRawMarkupIsRefused) {
    // The server has to decode the entities before it looks the account up: the user name becomes
    // a&b<c>"d' and the password p&<>"'1.
    EXPECT_EQ(login("a&amp;b&lt;c&gt;&quot;d&apos;", "p&amp;&lt;&gt;&quot;&apos;1"), "0");
    const CurlReply raw =
        post(sim().account_url(),
             packet("UserLoginReq", "1.0", {{"UserName", "a&b<c>\"d'"}, {"UserPwd", "p&<>\"'1"}}));
    // The packet is refused as a whole; an answer such as "User not exists!" would mean that the
    // broken XML had been read after all.
    EXPECT_EQ(element_text(raw.body, "Result"), "Bad request");
    // A lenient server picks the fields out of the text instead.
    ASSERT_TRUE(sim().set_model_json("{\"lenient_requests\": true}"));
    // The same raw values as in the refused packet now log in, so only the model setting makes the
    // difference.
    EXPECT_EQ(login("a&b<c>\"d'", "p&<>\"'1"), "0");
}

TEST_F(CloudsimAccount, RegistrationRecoveryAndServiceRequests) {
    EXPECT_EQ(element_text(ask("UserRegReq", "1.0",
                               {{"UserName", "new@cloudsim.test"}, {"UserPwd", "Secret99"}}),
                           "Result"),
              "0");
    // A repeated registration of the same name gives "1".
    EXPECT_EQ(element_text(ask("UserRegReq", "1.0",
                               {{"UserName", "new@cloudsim.test"}, {"UserPwd", "Secret99"}}),
                           "Result"),
              "1");
    // This name has not been registered before and is still refused, so "1" does not only stand
    // for a duplicate.
    EXPECT_EQ(element_text(ask("UserRegReq", "1.0",
                               {{"UserName", "refused@cloudsim.test"}, {"UserPwd", "Secret99"}}),
                           "Result"),
              "1");
    // Shows that the registration was stored: the new account can log in with the password it was
    // given.
    EXPECT_EQ(login("new@cloudsim.test", "Secret99"), "0");
    EXPECT_EQ(
        element_text(ask("UseFindPwdReq", "1.0", {{"UserEmail", "user1@cloudsim.test"}}), "Result"),
        "0");
    EXPECT_EQ(
        element_text(ask("UseFindPwdReq", "1.0", {{"UserEmail", "who@cloudsim.test"}}), "Result"),
        "1");
    EXPECT_EQ(element_text(ask("AddSService", "v1.0.1",
                               {{"UserToken", "user1"},
                                {"CurrentTime", "2026-12-14 10:00:00"},
                                {"Sizes", "1024"},
                                {"Times", "30"}}),
                           "ErrorCode"),
              "0");
    EXPECT_EQ(
        element_text(ask("SetStorageServices", "1.0.1",
                         {{"UserToken", "user1"}, {"RemoteID", "SN0004"}, {"ServerTypeID", "3"}}),
                     "Result"),
        "0");
    const std::string storage = ask("GetDevicesStorageType", "1.0.1", {{"UserToken", "user1"}});
    // The setting made just before must show up in a later storage list, under the same serial
    // number.
    EXPECT_NE(storage.find("KVID=\"SN0004\""), std::string::npos);
    // An unknown type is still answered with status 200 and well-formed XML, because `ask` checks
    // both; the refusal is only in Result.
    EXPECT_EQ(element_text(ask("NoSuchReq", "1.0", {}), "Result"), "Unknown MsgType");
}

TEST_F(CloudsimAccount, PushSubscriptionFollowsTheLastChange) {
    const auto get = [&](const std::string& sn) {
        return element_text(
            ask("ClientGetPushInfo", "1.0.1", {{"UserOwer", "user1"}, {"KVID", sn}}), "Result");
    };
    // The Type sent and the Result read back run in opposite directions: after Type "1" a get
    // answers "0", and after Type "0" it answers "1". The "0" that the set itself returns only
    // reports success.
    const auto set = [&](const std::string& sn, const std::string& type) {
        return element_text(ask("ClientSetPushInfo", "1.0.1",
                                {{"UserOwer", "user1"}, {"KVID", sn}, {"Type", type}}),
                            "Result");
    };
    // The two devices start in different states, so the changes below cover both directions, one
    // on each device.
    EXPECT_EQ(get("SN0001"), "0");
    EXPECT_EQ(get("SN0002"), "1");
    EXPECT_EQ(set("SN0002", "1"), "0");
    EXPECT_EQ(get("SN0002"), "0");
    EXPECT_EQ(set("SN0001", "0"), "0");
    EXPECT_EQ(get("SN0001"), "1");
}

class CloudsimPush : public SimSuite {
protected:
    // Turns a page number from 1 up into a range of rows that counts from 0 and includes both
    // ends: page 1 asks for 0 to 19, page 3 for 40 to 59.
    CurlReply page(const std::string& url, const std::string& type, int n) {
        return post(url, packet(type, "1.0.1",
                                {{"UserOwer", "user1"},
                                 {"DevciesType", "300"},
                                 {"CurrentFirstNum", std::to_string(20 * n - 20)},
                                 {"CurrentLastNum", std::to_string(20 * n - 1)}}));
    }
};

// The 45 alarms split into 20, 20 and 5. Page 4 starts at row 60, past the end, and gives no
// messages but still reports the total.
TEST_F(CloudsimPush, AlarmAndSystemPagesOfTwenty) {
    const struct {
        const char* type;
        int page;
        size_t messages;
        const char* total;
    } cases[] = {
        {"ClientGetPushAlarmInfo", 1, 20, "45"}, {"ClientGetPushAlarmInfo", 2, 20, "45"},
        {"ClientGetPushAlarmInfo", 3, 5, "45"},  {"ClientGetPushAlarmInfo", 4, 0, "45"},
        {"ClientGetPushSysInfo", 1, 7, "7"},
    };
    for (const auto& c : cases) {
        const CurlReply reply = page(sim().push_url(), c.type, c.page);
        // A failed request ends the whole loop, while a wrong count below is reported and the next
        // case still runs.
        ASSERT_EQ(reply.status, 200);
        EXPECT_TRUE(well_formed_xml(reply.body)) << reply.body;
        EXPECT_EQ(element_text(reply.body, "TotalNum"), c.total) << c.type << " " << c.page;
        EXPECT_EQ(count(reply.body, "<MsgGroup "), c.messages) << c.type << " " << c.page;
    }
    const std::string first = page(sim().push_url(), "ClientGetPushAlarmInfo", 1).body;
    for (const char* attribute : {"MsgTitle=", "KVID=", "MsgType=", "MsgContent=", "SendTime="})
        EXPECT_NE(first.find(attribute), std::string::npos) << attribute;
    EXPECT_EQ(sim().requests_of("ClientGetPushAlarmInfo").at(0).listener, "push");
    // The account address is not the push servlet.
    EXPECT_EQ(element_text(page(sim().account_url(), "ClientGetPushAlarmInfo", 1).body, "Result"),
              "Unknown MsgType");
}

TEST_F(CloudsimAccount, GeneratedDevicesFillListsOfThousands) {
    // The generated devices are added to the account's own: 4 + 2001 in the device list and 3 +
    // 2001 in the storage list.
    ASSERT_TRUE(sim().set_model_json("{\"extra_devices\": {\"user1\": 2001}}"));
    const std::string list = device_list();
    EXPECT_EQ(count(list, "<Remote "), 4u + 2001u);
    // A high serial number must be present too, so the records are numbered through to the end of
    // the list.
    EXPECT_NE(list.find("SN=\"GEN02000\""), std::string::npos);
    EXPECT_EQ(count(ask("GetDevicesStorageType", "1.0.1", {{"UserToken", "user1"}}), "<Remote "),
              3u + 2001u);
}

TEST_F(CloudsimPush, ModelSetAtRunTimeGivesHugeTotals) {
    ASSERT_TRUE(sim().set_model_json("{\"alarm_count\": 100000}"));
    // Page 5000 asks for rows 99980 to 99999, the last full page of 100000, so the count below is
    // 20 and not 0.
    const CurlReply reply = page(sim().push_url(), "ClientGetPushAlarmInfo", 5000);
    EXPECT_EQ(element_text(reply.body, "TotalNum"), "100000");
    EXPECT_EQ(count(reply.body, "<MsgGroup "), 20u);
}

}  // namespace
}  // namespace cloudsim_test
