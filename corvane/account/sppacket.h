// The account and push servers' request message, SPPacket, and the table of
// every request the client sends.
//
// A body is one line: an XML declaration (one of four literal texts; each
// request has its own), then <SPPacket> holding MsgType, Version and the
// request's fields in the table's order, each as an element named after the
// field. PostActiveServerReq ends with one empty element Remote carrying
// attributes instead.
//
// Every value is escaped (& < > " ') before it goes in, so a user name, a
// password or a device name can never add elements. Values are UTF-8 here;
// the body goes on the wire in the code page (`sppacket_wire_body`).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::account {

enum class XmlDeclaration : uint8_t { kD1, kD2, kD3, kD4 };

std::string_view declaration_text(XmlDeclaration declaration);

// How the reply is kept: A the bytes as they came, in a file created before
// the request; B the reply decoded as text and written in the code page
// after the exchange.
enum class ReplyForm : uint8_t { kStreamed, kText };

// Whose address a request is posted to.
enum class Endpoint : uint8_t {
    kRequestUrl,   // g_requestUrl (login dialog's server)
    kAccountUrl,   // g_accountUrl
    kAccountUrl2,  // the second copy of g_accountUrl
    kServerUrl,    // g_serverUrl
    kPushUrl,      // the push servlet setting
};

enum class AccountRequest : uint8_t {
    kUserLoginReq,
    kPostRemoteInfoReq,  // login dialog (g_requestUser) and device list (g_accountUser)
    kUseFindPwdReq,
    kUserRegReq,
    kGetDevicesStorageType,
    kGetStorageServices,
    kPostActiveServerReq,
    kAddSService,
    kPostMfyRemoteReq,          // device list: rename
    kPostDelRemoteReq,          // device list: delete
    kPostMfyRemoteReqChannels,  // basic-settings page: with DevNum and DevType
    kSetStorageServices,
    kClientSetPushInfo,
    kClientGetPushInfo,
    kClientGetPushAlarmInfo,
    kClientGetPushSysInfo,
};

struct RequestRow {
    AccountRequest request;
    std::string_view msg_type;
    XmlDeclaration declaration;
    std::string_view version;
    std::vector<std::string_view> fields;             // child elements, in order
    std::vector<std::string_view> remote_attributes;  // of <Remote/>, after the fields
    Endpoint endpoint;
    ReplyForm reply_form;
    // The reply file in the data folder; "%d" stands for the page number.
    std::string_view reply_file;
};

const RequestRow& request_row(AccountRequest request);
std::span<const RequestRow> all_request_rows();

// `text` with & < > " ' as entity references.
std::string xml_escape(std::string_view text);

// The body (UTF-8) of `request` with `values` for its fields and then its
// Remote attributes, in table order. Empty when the count is wrong.
std::string sppacket_body(AccountRequest request, std::span<const std::string> values);
std::string sppacket_body(AccountRequest request, std::initializer_list<std::string> values);

// The body as it goes on the wire: `body` in the code page.
std::string sppacket_wire_body(std::string_view body, std::string_view code_page);

// The reply file name of `request` ("login.xsf"; page `page` for the push
// pages: "AlarmInfo/pAlarmInfo3.xsf").
std::string reply_file_name(AccountRequest request, int32_t page = 0);

}  // namespace corvane::account
