/*
 * Builds the XML text of the account and push requests from one table and names the file that
 * holds each reply. A caller passes a request and its values; sppacket_body looks up the row,
 * which fixes the declaration, the message type, the version and the order of the elements, and
 * puts each value in escaped. The result is still UTF-8: converting it for the wire is a separate
 * step, sppacket_wire_body, taken after the body is complete. The only state is the table, built
 * on first use and only read afterwards.
 */
#include "corvane/account/sppacket.h"

#include <array>
#include <cstdio>

#include "corvane/net/code_page.h"

namespace corvane::account {

namespace {

using enum AccountRequest;
using enum XmlDeclaration;
using enum Endpoint;
using enum ReplyForm;

// Built on the first call, which C++ makes safe for several threads at once, and kept until the
// program ends, so the references and spans handed out stay valid. The order of a row's names is
// the order in which callers must pass their values. The names go out exactly as spelled here, so
// respelling one changes the message.
const std::vector<RequestRow>& table() {
    static const std::vector<RequestRow> rows = {
        {kUserLoginReq,
         "UserLoginReq",
         kD2,
         "1.0",
         {"UserName", "UserPwd", "CpuID", "MacAddress"},
         {},
         kRequestUrl,
         kStreamed,
         "login.xsf"},
        // The device list posts the same body to g_accountUrl with the
        // account copies.
        {kPostRemoteInfoReq,
         "PostRemoteInfoReq",
         kD1,
         "1.0",
         {"UserID", "UserPwd"},
         {},
         kRequestUrl,
         kStreamed,
         "rduan.xsf"},
        {kUseFindPwdReq,
         "UseFindPwdReq",
         kD1,
         "1.0",
         {"UserEmail"},
         {},
         kRequestUrl,
         kStreamed,
         "fpwd.xsf"},
        {kUserRegReq,
         "UserRegReq",
         kD1,
         "1.0",
         {"UserName", "UserPwd"},
         {},
         kRequestUrl,
         kStreamed,
         "Reg.xsf"},
        {kGetDevicesStorageType,
         "GetDevicesStorageType",
         kD1,
         "1.0.1",
         {"UserToken"},
         {},
         kRequestUrl,
         kStreamed,
         "OpenState.xsf"},
        {kGetStorageServices,
         "GetStorageServices",
         kD1,
         "1.0.1",
         {"UserToken"},
         {},
         kRequestUrl,
         kStreamed,
         "PlatServices.xsf"},
        {kPostActiveServerReq,
         "PostActiveServerReq",
         kD3,
         "1.0",
         {"UserID", "ServerID"},
         {"ID", "MacAdr", "SN", "ActiveID", "ViewUser", "ViewPwd", "TcpPort", "UdpPort", "IpcName",
          "ChannelNum", "ChannelName"},
         kAccountUrl,
         kText,
         "SNInf.xsf"},
        {kAddSService,
         "AddSService",
         kD4,
         "v1.0.1",
         {"UserToken", "CurrentTime", "Sizes", "Times"},
         {},
         kServerUrl,
         kText,
         "afCloud.xsf"},
        {kPostMfyRemoteReq,
         "PostMfyRemoteReq",
         kD4,
         "1.0",
         {"UserID", "UserPwd", "RemoteID", "ViewUser", "ViewUserPwd", "RemoteName"},
         {},
         kAccountUrl,
         kText,
         "BindInf.xsf"},
        {kPostDelRemoteReq,
         "PostDelRemoteReq",
         kD4,
         "1.0",
         {"UserID", "UserPwd", "RemoteID", "ViewUser", "ViewUserPwd", "RemoteName"},
         {},
         kAccountUrl,
         kText,
         "BindInf.xsf"},
        {kPostMfyRemoteReqChannels,
         "PostMfyRemoteReq",
         kD4,
         "1.0",
         {"UserID", "UserPwd", "RemoteID", "ViewUser", "ViewUserPwd", "RemoteName", "DevNum",
          "DevType"},
         {},
         kAccountUrl2,
         kText,
         "BindInf.xsf"},
        {kSetStorageServices,
         "SetStorageServices",
         kD1,
         "1.0.1",
         {"UserToken", "RemoteID", "ServerTypeID"},
         {},
         kRequestUrl,
         kStreamed,
         "SetPlatServices.xsf"},
        {kClientSetPushInfo,
         "ClientSetPushInfo",
         kD1,
         "1.0.1",
         {"UserOwer", "KVID", "Type"},
         {},
         kRequestUrl,
         kStreamed,
         "SetPushInfo.xsf"},
        {kClientGetPushInfo,
         "ClientGetPushInfo",
         kD1,
         "1.0.1",
         {"UserOwer", "KVID"},
         {},
         kRequestUrl,
         kStreamed,
         "GetPushInfo.xsf"},
        {kClientGetPushAlarmInfo,
         "ClientGetPushAlarmInfo",
         kD1,
         "1.0.1",
         {"UserOwer", "DevciesType", "CurrentFirstNum", "CurrentLastNum"},
         {},
         kPushUrl,
         kStreamed,
         "AlarmInfo/pAlarmInfo%d.xsf"},
        {kClientGetPushSysInfo,
         "ClientGetPushSysInfo",
         kD1,
         "1.0.1",
         {"UserOwer", "DevciesType", "CurrentFirstNum", "CurrentLastNum"},
         {},
         kPushUrl,
         kStreamed,
         "SysInfo/pSysInfo%d.xsf"},
    };
    return rows;
}

// Only the value is escaped; the name is written as it stands, which holds because names come from
// literals in this file. An empty value still gives an opening and a closing tag, so the element
// is not left out.
void append_element(std::string& out, std::string_view name, std::string_view value) {
    out += '<';
    out += name;
    out += '>';
    out += xml_escape(value);
    out += "</";
    out += name;
    out += '>';
}

}  // namespace

// The four texts differ in blanks, quotes and encoding name; kD1 and kD3 differ only in the blanks
// after "xml". The encoding named here is fixed by the request's row and does not follow the code
// page given to sppacket_wire_body, so the two have to agree.
std::string_view declaration_text(XmlDeclaration declaration) {
    switch (declaration) {
        case kD1:
            return "<?xml   version='1.0' encoding=\"gb2312\"?>";
        case kD2:
            return "<?xml   version='1.0' encoding=\"GBK\"?>";
        case kD3:
            return "<?xml version='1.0' encoding=\"gb2312\"?>";
        case kD4:
            return "<?xml version=\"1.0\"  encoding=\"gb2312\"?>";
    }
    // Reached only by a value outside the four enumerators; the body would then begin at SPPacket.
    return {};
}

// Searches by the enumerator and not by the message type, because two rows share the type
// PostMfyRemoteReq and differ in fields and endpoint. Row order does not matter to the search, but
// an enumerator added without a row would be given the first row, the login.
const RequestRow& request_row(AccountRequest request) {
    for (const RequestRow& row : table()) {
        if (row.request == request) return row;
    }
    return table().front();  // unreachable: every request has a row
}

std::span<const RequestRow> all_request_rows() {
    return table();
}

// Works byte by byte, which is sound for UTF-8: the bytes of a multi-byte character are all 0x80
// or above and cannot match one of the five ASCII characters. Text must be passed once only, since
// the ampersand of an already escaped text would be escaped again.
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Values are matched to names by position alone. PostActiveServerReq has 2 fields and 11
// attributes and so takes 13 values: values[0] is UserID, values[2] the attribute ID and
// values[12] ChannelName.
std::string sppacket_body(AccountRequest request, std::span<const std::string> values) {
    const RequestRow& row = request_row(request);
    // This check keeps every values[i++] below in range. It sees the count only: two values in the
    // wrong order pass unnoticed.
    if (values.size() != row.fields.size() + row.remote_attributes.size()) return {};
    std::string out(declaration_text(row.declaration));
    out += "<SPPacket>";
    append_element(out, "MsgType", row.msg_type);
    append_element(out, "Version", row.version);
    // Runs on through both loops, so the attributes take up where the fields stopped.
    size_t i = 0;
    for (std::string_view field : row.fields)
        append_element(out, field, values[i++]);
    if (!row.remote_attributes.empty()) {
        out += "<Remote";
        for (std::string_view attribute : row.remote_attributes) {
            out += ' ';
            out += attribute;
            out += "=\"";
            // Escaping covers the double quote, so a value cannot end its attribute early.
            out += xml_escape(values[i++]);
            out += '"';
        }
        out += "/>";
    }
    out += "</SPPacket>";
    return out;
}

// The span looks into the list's own array, which lives until this call returns; the result is a
// string of its own.
std::string sppacket_body(AccountRequest request, std::initializer_list<std::string> values) {
    return sppacket_body(request, std::span<const std::string>(values.begin(), values.size()));
}

std::string sppacket_wire_body(std::string_view body, std::string_view code_page) {
    return net::utf8_to_code_page(body, code_page);
}

// The place for the page is found by a plain search, not by printf. For page 3 of the alarm list
// "%d" is at 20, so the name is the first 20 characters, "3" and the rest from 22, ".xsf". A
// pattern without "%d" ignores the page.
std::string reply_file_name(AccountRequest request, int32_t page) {
    const std::string_view pattern = request_row(request).reply_file;
    const size_t at = pattern.find("%d");
    if (at == std::string_view::npos) return std::string(pattern);
    return std::string(pattern.substr(0, at)) + std::to_string(page) +
           std::string(pattern.substr(at + 2));
}

}  // namespace corvane::account
