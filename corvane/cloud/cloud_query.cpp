/*
 * Turns a service call into one URL by appending name=value pairs to the base URL, one builder for
 * each call. AddParam writes values as they stand, so each builder passes text that may hold
 * reserved characters through UrlEncodeParam first. The timestamp goes in raw like the token,
 * which suits the bare digits NspTimestamp returns.
 */
#include "corvane/cloud/cloud_query.h"

#include <chrono>

namespace corvane::cloud {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Fixed ranges keep the answer independent of the locale, which std::isalnum would follow; bytes
// from 0x80 up are never alphanumeric here.
bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The white space of the C locale.
bool IsSpace(unsigned char c) {
    // The range runs from 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The JSON values of the requests, written without blanks.
constexpr std::string_view kListOptions = R"({"type":"1","recursive":"1"})";
constexpr std::string_view kListFields = R"(["name","type","size","sslUrl"])";
constexpr std::string_view kSpaceFields = R"(["name","type","space"])";
constexpr std::string_view kRootFiles = R"(["/"])";

// `first` leaves out the '&', because the base URL already ends in '?'.
void AddParam(std::string& url, std::string_view name, std::string_view value, bool first = false) {
    if (!first) url += '&';
    url.append(name);
    url += '=';
    url.append(value);
}

}  // namespace

std::string UrlEncodeParam(std::string_view text) {
    std::string out;
    // The worst case is three characters for a byte, so the appends below need no reallocation.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte would be negative and c >> 4 would index before the
        // digits. As unsigned, 0xC3 gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiAlnum(c)) {
            out += ch;
        } else if (IsSpace(c)) {
            out += '+';
        } else {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0F];
        }
    }
    return out;
}

std::string NspTimestamp() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::string JsonQuoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0F];
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

// With kAlarmFolder the path parameter reads "%2Fch_0%2Falarm%2F".
std::string ListFolderUrl(std::string_view base_url, std::string_view token,
                          std::string_view folder, std::string_view timestamp) {
    std::string url(base_url);
    AddParam(url, "nsp_fmt", "JSON", true);
    AddParam(url, "nsp_ver", "1.0");
    AddParam(url, "path", UrlEncodeParam(folder));
    AddParam(url, "access_token", token);
    AddParam(url, "nsp_ts", timestamp);
    AddParam(url, "options", UrlEncodeParam(kListOptions));
    AddParam(url, "fields", UrlEncodeParam(kListFields));
    AddParam(url, "nsp_svc", "nsp.VFS.lsdir");
    return url;
}

std::string UsedSpaceUrl(std::string_view base_url, std::string_view token) {
    std::string url(base_url);
    AddParam(url, "nsp_fmt", "JSON", true);
    AddParam(url, "nsp_ver", "1.0");
    AddParam(url, "fields", UrlEncodeParam(kSpaceFields));
    AddParam(url, "access_token", token);
    AddParam(url, "files", UrlEncodeParam(kRootFiles));
    AddParam(url, "nsp_svc", "nsp.vfs.getattr");
    return url;
}

// Folder and name are joined without a separator, so `folder` must end in '/', as kAlarmFolder and
// kPlanFolder do.
std::string DeleteFileUrl(std::string_view base_url, std::string_view token,
                          std::string_view folder, std::string_view name,
                          std::string_view timestamp) {
    std::string path(folder);
    path.append(name);
    std::string url(base_url);
    AddParam(url, "nsp_fmt", "JSON", true);
    // The path is a JSON string: a name holding a quote cannot end the
    // array early and add paths of its own.
    AddParam(url, "files", UrlEncodeParam("[" + JsonQuoted(path) + "]"));
    AddParam(url, "access_token", token);
    AddParam(url, "nsp_ts", timestamp);
    AddParam(url, "reserve", UrlEncodeParam("false"));
    AddParam(url, "nsp_svc", "nsp.vfs.rmfile");
    return url;
}

}  // namespace corvane::cloud
