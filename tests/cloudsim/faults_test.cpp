// Each fault mode, switched on per request type at run time, reaches curl as
// the mode says and leaves other request types alone.
#include <gtest/gtest.h>

#include "tests/cloudsim/curl_client.h"
#include "tests/cloudsim/sim_suite.h"

namespace cloudsim_test {
namespace {

class CloudsimFaults : public SimSuite {
protected:
    // Sends the same request each time, so a different reply within a case comes from the fault
    // set before it. The delay case shortens the time limit.
    CurlReply login(double max_time_s = 20) {
        return post(sim().account_url(),
                    packet("UserLoginReq", "1.0",
                           {{"UserName", "user1"},
                            {"UserPwd", "Pass1234"},
                            {"CpuID", "11111"},
                            {"MacAddress", "02-00-00-00-00-01"}}),
                    max_time_s);
    }
};

TEST_F(CloudsimFaults, EachModeReachesTheClientAsDescribed) {
    // The modes below follow one another on the same type without a clear in between: each
    // set_fault is expected to replace the one before.
    ASSERT_TRUE(sim().set_fault("UserLoginReq", "empty"));
    CurlReply reply = login();
    // An empty reply is still a complete HTTP exchange, so neither curl's exit code nor the status
    // gives it away, only the missing body.
    EXPECT_EQ(reply.exit_code, 0);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");

    ASSERT_TRUE(sim().set_fault("UserLoginReq", "http500"));
    reply = login();
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("<html>"), std::string::npos);
    // This error page does not parse as XML, unlike the gateway mode's page in the next case,
    // which does.
    EXPECT_FALSE(well_formed_xml(reply.body));

    ASSERT_TRUE(sim().set_fault("UserLoginReq", "cut"));
    reply = login();
    EXPECT_EQ(reply.exit_code, 18) << "curl: transfer closed with data outstanding";
    // curl keeps the bytes that came before the connection closed, so the body must hold a
    // beginning of the reply but not its end.
    EXPECT_FALSE(reply.body.empty());
    EXPECT_FALSE(well_formed_xml(reply.body));

    ASSERT_TRUE(sim().set_fault("UserLoginReq", "malformed"));
    reply = login();
    EXPECT_EQ(reply.status, 200);
    // The success code is there although the document is broken: a client that only searches for
    // the text would take this for a good login, one that parses it would not.
    EXPECT_NE(reply.body.find("<Result>0</Result>"), std::string::npos);
    EXPECT_FALSE(well_formed_xml(reply.body)) << reply.body;

    ASSERT_TRUE(sim().set_fault("UserLoginReq", "no-result"));
    reply = login();
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(well_formed_xml(reply.body)) << reply.body;
    // Looks for the bare word, not the tag, so the name may not turn up anywhere in the reply.
    EXPECT_EQ(reply.body.find("Result"), std::string::npos) << reply.body;

    // Emptying the log first lets the count of 1 below stand for this login alone, without the
    // earlier ones.
    ASSERT_TRUE(sim().clear_log());
    ASSERT_TRUE(sim().set_fault("UserLoginReq", "redirect"));
    reply = login();
    EXPECT_EQ(reply.exit_code, 0);
    EXPECT_EQ(reply.status, 302);
    EXPECT_NE(reply.headers.find("Location: http://"), std::string::npos) << reply.headers;
    EXPECT_EQ(sim().requests().size(), 1u) << "curl without -L does not follow";

    ASSERT_TRUE(sim().clear_faults());
    // The same login succeeds again, so none of the modes above left a lasting effect.
    EXPECT_EQ(element_text(login().body, "Result"), "0");
}

// What a real server or what stands in its way answers: each well-formed
// XML, and none of them the answer asked for.
TEST_F(CloudsimFaults, RefusalsGatewaysAndPortalsAnswerInTheirOwnForms) {
    // The same request is sent under three modes and once without a fault, so only the mode can
    // explain the different answers.
    const std::string list_request =
        packet("PostRemoteInfoReq", "1.0", {{"UserID", "user1"}, {"UserPwd", "Pass1234"}});
    ASSERT_TRUE(sim().set_fault("PostRemoteInfoReq", "refuse"));
    CurlReply reply = post(sim().account_url(), list_request);
    EXPECT_EQ(reply.status, 200);
    // Comparing the whole body also fixes the declaration and the order of the elements. The
    // request's Req ending becomes Rsp.
    EXPECT_EQ(reply.body,
              "<?xml version=\"1.0\" encoding=\"GBK\"?><SPPacket><MsgType>PostRemoteInfoRsp"
              "</MsgType><Result>2</Result></SPPacket>");
    EXPECT_TRUE(well_formed_xml(reply.body));
    // The push servlet refuses in the same form, named after its type.
    ASSERT_TRUE(sim().set_fault("ClientGetPushSysInfo", "refuse"));
    reply = post(sim().push_url(), packet("ClientGetPushSysInfo", "1.0.1",
                                          {{"UserOwer", "user1"},
                                           {"DevciesType", "300"},
                                           {"CurrentFirstNum", "0"},
                                           {"CurrentLastNum", "19"}}));
    // This type has no Req ending to replace, so Rsp is added to the full name.
    EXPECT_EQ(element_text(reply.body, "MsgType"), "ClientGetPushSysInfoRsp");
    EXPECT_EQ(element_text(reply.body, "Result"), "2");
    EXPECT_EQ(reply.body.find("TotalNum"), std::string::npos);
    // A refused change changes nothing.
    ASSERT_TRUE(sim().set_fault("PostDelRemoteReq", "refuse"));
    reply = post(sim().account_url(), packet("PostDelRemoteReq", "1.0",
                                             {{"UserID", "user1"},
                                              {"UserPwd", "Pass1234"},
                                              {"RemoteID", "1004"},
                                              {"ViewUser", "admin"},
                                              {"ViewUserPwd", "x"},
                                              {"RemoteName", "x"}}));
    EXPECT_EQ(element_text(reply.body, "Result"), "2");

    ASSERT_TRUE(sim().set_fault("PostRemoteInfoReq", "gateway"));
    reply = post(sim().account_url(), list_request);
    // The body parses as XML here, so a client has to go by the status or by the missing SPPacket.
    EXPECT_EQ(reply.status, 503);
    EXPECT_TRUE(well_formed_xml(reply.body)) << reply.body;
    EXPECT_EQ(reply.body.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(reply.body.find("SPPacket"), std::string::npos);

    ASSERT_TRUE(sim().set_fault("PostRemoteInfoReq", "foreign"));
    reply = post(sim().account_url(), list_request);
    // Harder to tell than the gateway: the status is 200 and the XML is well-formed, so only the
    // root element shows that this is no answer to the request.
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(well_formed_xml(reply.body)) << reply.body;
    EXPECT_NE(reply.body.find("<html xmlns=\"http://www.w3.org/1999/xhtml\">"), std::string::npos);
    EXPECT_EQ(reply.body.find("SPPacket"), std::string::npos);

    ASSERT_TRUE(sim().clear_faults());
    // The trailing space limits the count to opening tags with attributes, leaving out closing
    // tags and longer names. The full list also shows that the refused deletion above took nothing
    // away.
    EXPECT_EQ(count(post(sim().account_url(), list_request).body, "<Remote "), 4u);
}

TEST_F(CloudsimFaults, DelayHoldsTheReplyBeyondTheClientsTimeOut) {
    ASSERT_TRUE(sim().set_fault("UserLoginReq", "delay", 3000));
    EXPECT_EQ(login(0.5).exit_code, 28) << "curl: operation timed out";
    // A delay also goes before another mode.
    ASSERT_TRUE(sim().set_fault("PostRemoteInfoReq", "http500", 3000));
    // Had the 500 gone out at once, curl would have ended with 0, since an HTTP error alone does
    // not make it fail. Code 28 shows that the wait came first.
    EXPECT_EQ(post(sim().account_url(),
                   packet("PostRemoteInfoReq", "1.0", {{"UserID", "user1"}, {"UserPwd", "x"}}), 0.5)
                  .exit_code,
              28);
}

TEST_F(CloudsimFaults, FaultsAreKeptPerTypeAndCountedDown) {
    ASSERT_TRUE(sim().set_fault("PostRemoteInfoReq", "http500"));
    EXPECT_EQ(login().status, 200);
    // The last argument is the number of replies the fault applies to: two logins come back empty
    // and the third is answered normally.
    ASSERT_TRUE(sim().set_fault("UserLoginReq", "empty", 0, 2));
    EXPECT_EQ(login().body, "");
    EXPECT_EQ(login().body, "");
    EXPECT_EQ(element_text(login().body, "Result"), "0");
    // The login's own fault is used up by now, so the 500 comes from the wildcard, which is spent
    // after one reply.
    ASSERT_TRUE(sim().set_fault("*", "http500", 0, 1));
    EXPECT_EQ(login().status, 500);
    EXPECT_EQ(login().status, 200);
    // An unknown mode is reported through the return value, which is why the other calls are
    // wrapped in ASSERT_TRUE: a misspelt mode stops the case there.
    EXPECT_FALSE(sim().set_fault("UserLoginReq", "no-such-mode"));
}

TEST_F(CloudsimFaults, PaddingGivesRepliesOfAnExactSize) {
    for (size_t size : {1024u, 1025u, 4096u}) {
        // A count of 1 means each size is used up by the one login that follows, and the next pass
        // sets its own.
        ASSERT_TRUE(sim().set_fault("UserLoginReq", "pad", 0, 1, size));
        const CurlReply reply = login();
        EXPECT_EQ(reply.body.size(), size);
        // The padding may not disturb the reply: it still parses and its result can still be read.
        EXPECT_TRUE(well_formed_xml(reply.body));
        EXPECT_EQ(element_text(reply.body, "Result"), "0");
    }
}

TEST_F(CloudsimFaults, PushServletAndCloudServiceHaveTheSameModes) {
    ASSERT_TRUE(sim().set_fault("ClientGetPushSysInfo", "no-result"));
    const CurlReply page = post(sim().push_url(), packet("ClientGetPushSysInfo", "1.0.1",
                                                         {{"UserOwer", "user1"},
                                                          {"DevciesType", "300"},
                                                          {"CurrentFirstNum", "0"},
                                                          {"CurrentLastNum", "19"}}));
    EXPECT_TRUE(well_formed_xml(page.body));
    EXPECT_EQ(page.body.find("<Result>"), std::string::npos);

    // For the cloud service a fault is keyed by the nsp_svc value in the URL, where the servlets
    // use the message type in the body.
    ASSERT_TRUE(sim().set_fault("nsp.VFS.lsdir", "malformed"));
    const std::string list = sim().cloud_url() +
                             "nsp_fmt=JSON&nsp_ver=1.0&path=%2Fch_0%2Falarm%2F&access_token="
                             "Qm9vay/Ab+Cd=EfGhIjKlMnOpQrStUvWxYz0123456789+/AbCdEfGhIjKl==&"
                             "nsp_svc=nsp.VFS.lsdir";
    // The service's certificate is checked against the simulator's own CA file; a failed check
    // would end curl with 60 and no status.
    CurlReply reply = curl({"--cacert", sim().ca_file(), list});
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(valid_json(reply.body)) << reply.body;
    ASSERT_TRUE(sim().set_fault("nsp.VFS.lsdir", "no-result"));
    reply = curl({"--cacert", sim().ca_file(), list});
    EXPECT_TRUE(valid_json(reply.body));
    // The JSON counterpart of a missing Result: the reply stays valid but lacks the list that was
    // asked for.
    EXPECT_EQ(reply.body.find("childList"), std::string::npos);
    // Mode "none" ends the fault for this one type, where clear_faults() takes no type at all.
    ASSERT_TRUE(sim().set_fault("nsp.VFS.lsdir", "none"));
    EXPECT_TRUE(valid_json(curl({"--cacert", sim().ca_file(), list}).body));
}

}  // namespace
}  // namespace cloudsim_test
