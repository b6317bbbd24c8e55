#include "corvane/net/code_page.h"

#include <algorithm>
#include <cctype>

#include "corvane/config/client_settings.h"
#include "platform/base/text.h"

namespace corvane::net {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_gbk(std::string_view code_page) {
    const std::string n = lower(code_page);
    return n == "gbk" || n == "cp936" || n == "936" || n == "gb2312" || n == "ms936";
}

bool is_utf8(std::string_view code_page) {
    const std::string n = lower(code_page);
    return n == "utf-8" || n == "utf8";
}

// Valid UTF-8 kept, every other byte replaced by U+FFFD.
std::string clean_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        const size_t n = platform::text::utf8_sequence_length(in);
        if (n == 0) {
            out += kReplacement;
            in.remove_prefix(1);
        } else {
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    return out;
}

std::string charset_of(std::string_view content_type) {
    const std::string t = lower(content_type);
    const size_t at = t.find("charset=");
    if (at == std::string::npos) return {};
    std::string cs = t.substr(at + 8);
    cs = cs.substr(0, cs.find_first_of("; \t"));
    cs.erase(std::remove(cs.begin(), cs.end(), '"'), cs.end());
    return cs;
}

// Where the value of the encoding of an XML declaration at the start of
// `body` lies (offset and length), if it names one.
struct DeclaredEncoding {
    size_t at = 0;
    size_t size = 0;
    bool found = false;
};

// The longest declaration looked at.
constexpr size_t kMaxDeclarationBytes = 200;

DeclaredEncoding find_declared_encoding(std::string_view body) {
    if (!body.starts_with("<?xml")) return {};
    const std::string_view head = body.substr(0, std::min(body.find("?>"), kMaxDeclarationBytes));
    const size_t key = lower(head).find("encoding");
    if (key == std::string::npos) return {};
    const size_t open = head.find_first_of("'\"", key);
    if (open == std::string::npos) return {};
    const size_t close = head.find(head[open], open + 1);
    if (close == std::string::npos) return {};
    return {open + 1, close - open - 1, true};
}

// The encoding an XML declaration at the start of `body` names, lower case.
std::string xml_declared_encoding(std::string_view body) {
    const DeclaredEncoding d = find_declared_encoding(body);
    return d.found ? lower(body.substr(d.at, d.size)) : std::string();
}

}  // namespace

std::string current_code_page() {
    return config::settings().code_page;
}

std::string utf8_to_code_page(std::string_view utf8, std::string_view code_page) {
    if (is_gbk(code_page)) return platform::text::utf8_to_gbk(utf8);
    if (is_utf8(code_page)) return std::string(utf8);
    return platform::text::convert_encoding(utf8, std::string(code_page).c_str(), "UTF-8", "?");
}

std::string code_page_to_utf8(std::string_view bytes, std::string_view code_page) {
    if (is_gbk(code_page)) return platform::text::gbk_to_utf8(bytes);
    if (is_utf8(code_page)) return clean_utf8(bytes);
    return platform::text::convert_encoding(bytes, "UTF-8", std::string(code_page).c_str(),
                                            kReplacement);
}

std::string label_xml_encoding(std::string_view text, std::string_view code_page) {
    const DeclaredEncoding d = find_declared_encoding(text);
    if (d.found) {
        std::string out(text);
        out.replace(d.at, d.size, code_page);
        return out;
    }
    if (text.starts_with("<?xml")) {
        // A declaration without an encoding: add one before its end.
        const size_t end = text.find("?>");
        if (end != std::string_view::npos && end < kMaxDeclarationBytes) {
            std::string out(text);
            out.insert(end, " encoding=\"" + std::string(code_page) + "\"");
            return out;
        }
    }
    // Without a declaration the reader takes UTF-8: only text that is not
    // plain ASCII needs one.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return std::string(text);
    return "<?xml version=\"1.0\" encoding=\"" + std::string(code_page) + "\"?>" +
           std::string(text);
}

std::string decode_reply_text(std::string_view body, std::string_view content_type) {
    const std::string charset = charset_of(content_type);
    if (!charset.empty()) return code_page_to_utf8(body, charset);
    if (body.starts_with("\xEF\xBB\xBF")) return clean_utf8(body.substr(3));
    if (body.starts_with("\xFF\xFE"))
        return platform::text::convert_encoding(body.substr(2), "UTF-8", "UTF-16LE", kReplacement);
    if (body.starts_with("\xFE\xFF"))
        return platform::text::convert_encoding(body.substr(2), "UTF-8", "UTF-16BE", kReplacement);
    // An XML reply names its own encoding; a server that sends GBK without
    // a charset would otherwise turn into replacement characters.
    if (const std::string declared = xml_declared_encoding(body); !declared.empty())
        return code_page_to_utf8(body, declared);
    return clean_utf8(body);
}

}  // namespace corvane::net
