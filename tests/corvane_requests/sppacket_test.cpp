// The request bodies, byte for byte, from the message table; escaping; the
// code page on the wire. QXmlStreamReader is the referee that the escaped
// values parse back.
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

#include "corvane/account/sppacket.h"
#include "platform/base/text.h"

namespace {

using corvane::account::AccountRequest;
using corvane::account::sppacket_body;

// Checks how an account request becomes XML: sppacket_body fills a request's row of the message
// table with the caller's values, and sppacket_wire_body then turns that UTF-8 text into the code
// page that is sent. One list of cases holds a literal body and reply file name for each request,
// and the table test walks it. The other tests cover what the literals cannot show: a wrong count
// of values, markup inside values, and text outside ASCII. For markup, parse_back reads the body
// again and returns the values it finds. The declarations differ in spacing, quotes and encoding
// name, and are compared byte for byte, so they must not be tidied.
constexpr const char* kD1 = "<?xml   version='1.0' encoding=\"gb2312\"?>";
// Spaced like kD1 but naming GBK; among the cases only the login request uses it.
constexpr const char* kD2 = "<?xml   version='1.0' encoding=\"GBK\"?>";
constexpr const char* kD3 = "<?xml version='1.0' encoding=\"gb2312\"?>";
constexpr const char* kD4 = "<?xml version=\"1.0\"  encoding=\"gb2312\"?>";

// One request with its input and both expected results. The values are given by position, in the
// order in which they appear in the body, whether they end up as elements or as attributes.
// reply_file is the name expected for the number 2, which shows only in the names that carry a
// number.
struct BodyCase {
    AccountRequest request;
    std::vector<std::string> values;
    std::string expected;
    std::string reply_file;
};

// Each expected body is a declaration, the shared opening and a literal written out by hand, so
// nothing under test helps to build it. The odd spellings UserOwer and DevciesType are part of the
// expected bytes. kPostMfyRemoteReqChannels has the same MsgType as kPostMfyRemoteReq and differs
// by the DevNum and DevType elements at its end, so a request cannot be told from its message name
// alone.
std::vector<BodyCase> body_cases() {
    // Ends inside the open MsgType element; each literal that follows begins with the message name
    // and closes it.
    const std::string p = "<SPPacket><MsgType>";
    return {
        {AccountRequest::kUserLoginReq,
         {"user1", "pw1", "11111", "02-00-00-00-00-01"},
         std::string(kD2) + p +
             "UserLoginReq</MsgType><Version>1.0</Version><UserName>user1</UserName><UserPwd>pw1</"
             "UserPwd>"
             "<CpuID>11111</CpuID><MacAddress>02-00-00-00-00-01</MacAddress></SPPacket>",
         "login.xsf"},
        {AccountRequest::kPostRemoteInfoReq,
         {"user1", "pw1"},
         std::string(kD1) + p +
             "PostRemoteInfoReq</MsgType><Version>1.0</Version><UserID>user1</UserID><UserPwd>pw1</"
             "UserPwd>"
             "</SPPacket>",
         "rduan.xsf"},
        {AccountRequest::kUseFindPwdReq,
         {"a@b.cn"},
         std::string(kD1) + p +
             "UseFindPwdReq</MsgType><Version>1.0</Version><UserEmail>a@b.cn</UserEmail></"
             "SPPacket>",
         "fpwd.xsf"},
        {AccountRequest::kUserRegReq,
         {"a@b.cn", "secret9"},
         std::string(kD1) + p +
             "UserRegReq</MsgType><Version>1.0</Version><UserName>a@b.cn</"
             "UserName><UserPwd>secret9</UserPwd>"
             "</SPPacket>",
         "Reg.xsf"},
        {AccountRequest::kGetDevicesStorageType,
         {"user1"},
         std::string(kD1) + p +
             "GetDevicesStorageType</MsgType><Version>1.0.1</Version><UserToken>user1</UserToken></"
             "SPPacket>",
         "OpenState.xsf"},
        {AccountRequest::kGetStorageServices,
         {"user1"},
         std::string(kD1) + p +
             "GetStorageServices</MsgType><Version>1.0.1</Version><UserToken>user1</UserToken></"
             "SPPacket>",
         "PlatServices.xsf"},
        {AccountRequest::kPostActiveServerReq,
         {"user1", "2", "7", "00:11:22:33:44:55", "SN1", "act", "admin", "plenk", "8001", "8002",
          "cam", "1", "1通道"},
         std::string(kD3) + p +
             "PostActiveServerReq</MsgType><Version>1.0</Version><UserID>user1</"
             "UserID><ServerID>2</ServerID>"
             "<Remote ID=\"7\" MacAdr=\"00:11:22:33:44:55\" SN=\"SN1\" ActiveID=\"act\" "
             "ViewUser=\"admin\" "
             "ViewPwd=\"plenk\" TcpPort=\"8001\" UdpPort=\"8002\" IpcName=\"cam\" ChannelNum=\"1\" "
             "ChannelName=\"1通道\"/></SPPacket>",
         "SNInf.xsf"},
        {AccountRequest::kAddSService,
         {"user1", "2024-01-02 03:04:05", "30", "7"},
         std::string(kD4) + p +
             "AddSService</MsgType><Version>v1.0.1</Version><UserToken>user1</"
             "UserToken><CurrentTime>2024-01-02 "
             "03:04:05</CurrentTime><Sizes>30</Sizes><Times>7</Times></SPPacket>",
         "afCloud.xsf"},
        {AccountRequest::kPostMfyRemoteReq,
         {"user1", "pw1", "R1", "admin", "vp", "Door"},
         std::string(kD4) + p +
             "PostMfyRemoteReq</MsgType><Version>1.0</Version><UserID>user1</UserID><UserPwd>pw1</"
             "UserPwd>"
             "<RemoteID>R1</RemoteID><ViewUser>admin</ViewUser><ViewUserPwd>vp</"
             "ViewUserPwd><RemoteName>Door"
             "</RemoteName></SPPacket>",
         "BindInf.xsf"},
        {AccountRequest::kPostDelRemoteReq,
         {"user1", "pw1", "R1", "admin", "vp", "Door"},
         std::string(kD4) + p +
             "PostDelRemoteReq</MsgType><Version>1.0</Version><UserID>user1</UserID><UserPwd>pw1</"
             "UserPwd>"
             "<RemoteID>R1</RemoteID><ViewUser>admin</ViewUser><ViewUserPwd>vp</"
             "ViewUserPwd><RemoteName>Door"
             "</RemoteName></SPPacket>",
         "BindInf.xsf"},
        {AccountRequest::kPostMfyRemoteReqChannels,
         {"user1", "pw1", "R1", "admin", "vp", "Door", "4", "1"},
         std::string(kD4) + p +
             "PostMfyRemoteReq</MsgType><Version>1.0</Version><UserID>user1</UserID><UserPwd>pw1</"
             "UserPwd>"
             "<RemoteID>R1</RemoteID><ViewUser>admin</ViewUser><ViewUserPwd>vp</"
             "ViewUserPwd><RemoteName>Door"
             "</RemoteName><DevNum>4</DevNum><DevType>1</DevType></SPPacket>",
         "BindInf.xsf"},
        {AccountRequest::kSetStorageServices,
         {"user1", "SN1", "3"},
         std::string(kD1) + p +
             "SetStorageServices</MsgType><Version>1.0.1</Version><UserToken>user1</"
             "UserToken><RemoteID>SN1"
             "</RemoteID><ServerTypeID>3</ServerTypeID></SPPacket>",
         "SetPlatServices.xsf"},
        {AccountRequest::kClientSetPushInfo,
         {"user1", "SN1", "1"},
         std::string(kD1) + p +
             "ClientSetPushInfo</MsgType><Version>1.0.1</Version><UserOwer>user1</"
             "UserOwer><KVID>SN1</KVID>"
             "<Type>1</Type></SPPacket>",
         "SetPushInfo.xsf"},
        {AccountRequest::kClientGetPushInfo,
         {"user1", "SN1"},
         std::string(kD1) + p +
             "ClientGetPushInfo</MsgType><Version>1.0.1</Version><UserOwer>user1</"
             "UserOwer><KVID>SN1</KVID>"
             "</SPPacket>",
         "GetPushInfo.xsf"},
        {AccountRequest::kClientGetPushAlarmInfo,
         {"user1", "300", "20", "39"},
         std::string(kD1) + p +
             "ClientGetPushAlarmInfo</MsgType><Version>1.0.1</Version><UserOwer>user1</"
             "UserOwer><DevciesType>300"
             "</DevciesType><CurrentFirstNum>20</CurrentFirstNum><CurrentLastNum>39</"
             "CurrentLastNum></SPPacket>",
         "AlarmInfo/pAlarmInfo2.xsf"},
        {AccountRequest::kClientGetPushSysInfo,
         {"user1", "300", "0", "19"},
         std::string(kD1) + p +
             "ClientGetPushSysInfo</MsgType><Version>1.0.1</Version><UserOwer>user1</"
             "UserOwer><DevciesType>300"
             "</DevciesType><CurrentFirstNum>0</CurrentFirstNum><CurrentLastNum>19</"
             "CurrentLastNum></SPPacket>",
         "SysInfo/pSysInfo2.xsf"},
    };
}

TEST(SPPacketTest, EveryRequestOfTheTableHasItsExactBody) {
    const auto cases = body_cases();
    // A row added to the table without a case here stops the test. Only the counts are compared,
    // so a case listed twice could hide a missing one.
    ASSERT_EQ(cases.size(), corvane::account::all_request_rows().size());
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(std::string(corvane::account::request_row(c.request).msg_type));
        EXPECT_EQ(sppacket_body(c.request, c.values), c.expected);
        // The 2 turns up in AlarmInfo/pAlarmInfo2.xsf and SysInfo/pSysInfo2.xsf; the other names
        // stay the same whatever the number.
        EXPECT_EQ(corvane::account::reply_file_name(c.request, 2), c.reply_file);
    }
}

TEST(SPPacketTest, TheExampleRequestIsExact) {
    EXPECT_EQ(sppacket_body(AccountRequest::kGetDevicesStorageType, {std::string("user1")}),
              "<?xml   version='1.0' "
              "encoding=\"gb2312\"?><SPPacket><MsgType>GetDevicesStorageType</MsgType>"
              "<Version>1.0.1</Version><UserToken>user1</UserToken></SPPacket>");
}

TEST(SPPacketTest, AWrongNumberOfValuesGivesNoBody) {
    // One value where four are needed, then two where one is needed: too few and too many both
    // give an empty body instead of a partly filled one.
    EXPECT_EQ(sppacket_body(AccountRequest::kUserLoginReq, {std::string("only one")}), "");
    EXPECT_EQ(
        sppacket_body(AccountRequest::kGetStorageServices, {std::string("a"), std::string("b")}),
        "");
}

// Reads every element's text and every attribute of the body, as a server
// would. The body is still UTF-8 here, so its declaration (which names the
// wire's code page) is left out.
std::map<std::string, std::string> parse_back(const std::string& body) {
    std::map<std::string, std::string> out;
    // The text after the first ?> is parsed, so the body must hold a declaration.
    QXmlStreamReader xml(QByteArray::fromStdString(body.substr(body.find("?>") + 2)));
    // atEnd also turns true after a parse error, so a malformed body ends the loop too.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const std::string name = xml.name().toString().toStdString();
        // Attributes are kept as element@attribute, such as Remote@ViewUser. They are read before
        // the text because readElementText moves the reader on to the end tag.
        for (const QXmlStreamAttribute& a : xml.attributes())
            out[name + "@" + a.name().toString().toStdString()] =
                a.value().toString().toStdString();
        // SPPacket holds child elements, on which readElementText would raise an error, and Remote
        // carries attributes only. An element that occurs twice keeps its last text.
        if (name != "SPPacket" && name != "Remote") out[name] = xml.readElementText().toStdString();
    }
    // The error shares the map with the values, under a key that no element of these messages
    // uses; callers look for it first.
    if (xml.hasError()) out["error"] = xml.errorString().toStdString();
    return out;
}

TEST(SPPacketTest, MarkupInValuesIsEscapedAndParsesBack) {
    // The second value is the telling one: unescaped, it would close UserName and open another,
    // which is still well-formed XML. No parse error would show it, only the compared value, which
    // would come back as x. The quoted ones matter most inside attributes, where a bare double
    // quote would end the value early.
    const std::vector<std::string> hostile = {
        "a&b", "</UserName><UserName>x", "\"quoted\"", "it's", "<>&\"'", "名字&<设备>",
    };
    for (const std::string& v : hostile) {
        SCOPED_TRACE(v);
        const std::string body =
            sppacket_body(AccountRequest::kUserLoginReq, {v, v, "11111", "00-00-00-00-00-00"});
        EXPECT_EQ(body.find("<UserName>x"), std::string::npos);
        auto parsed = parse_back(body);
        // The message after << is evaluated only on failure, so parsed["error"] does not add the
        // key to a good result.
        EXPECT_EQ(parsed.count("error"), 0u) << parsed["error"];
        EXPECT_EQ(parsed["UserName"], v);
        EXPECT_EQ(parsed["UserPwd"], v);

        // The same value now goes into attributes: the seventh, eighth and eleventh values become
        // ViewUser, ViewPwd and IpcName.
        const std::string active =
            sppacket_body(AccountRequest::kPostActiveServerReq,
                          {"u", "2", "1", "m", "SN", "a", v, v, "1", "2", v, "1", "1通道"});
        parsed = parse_back(active);
        EXPECT_EQ(parsed.count("error"), 0u) << parsed["error"];
        EXPECT_EQ(parsed["Remote@ViewUser"], v);
        EXPECT_EQ(parsed["Remote@IpcName"], v);
    }
    // All five special characters at once. The & of a new entity must not be escaped again: <
    // gives &lt; and not &amp;lt;.
    EXPECT_EQ(corvane::account::xml_escape("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
}

TEST(SPPacketTest, TheWireBodyIsInTheCodePage) {
    const std::string body = sppacket_body(
        AccountRequest::kPostActiveServerReq,
        {"用户", "2", "1", "m", "SN", "a", "v", "p", "1", "2", "摄像机", "1", "1通道"});
    const std::string wire = corvane::account::sppacket_wire_body(body, "GBK");
    // The first check uses the library's own converter, while the next spells out the bytes, so an
    // error in the converter could not pass both.
    EXPECT_NE(wire.find(platform::text::utf8_to_gbk("<UserID>用户</UserID>")), std::string::npos);
    EXPECT_NE(wire.find("ChannelName=\"1\xCD\xA8\xB5\xC0\""), std::string::npos);  // 通道 in GBK
    // Converting back must restore the whole body, so no character was lost or replaced on the
    // way.
    EXPECT_EQ(platform::text::gbk_to_utf8(wire), body);
    // With UTF-8 the body passes through unchanged, including its declaration, which goes on
    // naming gb2312.
    EXPECT_EQ(corvane::account::sppacket_wire_body(body, "UTF-8"), body);
}

}  // namespace
