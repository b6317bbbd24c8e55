#include "corvane/net/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "corvane/config/client_settings.h"
#include "platform/base/text.h"

namespace corvane::net {

namespace {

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
            out += "\xEF\xBF\xBD";
            in.remove_prefix(1);
        } else {
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    return out;
}

// Any other code page through iconv; `bad` stands for a byte it refuses.
std::string convert(std::string_view in, const std::string& to, const std::string& from,
                    std::string_view bad) {
    iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // An unknown code page: keep ASCII, mark the rest.
        for (char c : in) {
            if (static_cast<unsigned char>(c) < 0x80)
                out += c;
            else
                out += bad;
        }
        return out;
    }
    char chunk[4096];
    while (!in.empty()) {
        char* src = const_cast<char*>(in.data());
        size_t src_left = in.size();
        char* dst = chunk;
        size_t dst_left = sizeof chunk;
        const size_t r = ::iconv(cd, &src, &src_left, &dst, &dst_left);
        const int err = errno;
        out.append(chunk, static_cast<size_t>(dst - chunk));
        in.remove_prefix(in.size() - src_left);
        if (r != static_cast<size_t>(-1)) break;
        if (err == E2BIG) continue;
        out += bad;
        in.remove_prefix(1);
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(cd);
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

// The encoding an XML declaration at the start of `body` names, lower case.
std::string xml_declared_encoding(std::string_view body) {
    if (!body.starts_with("<?xml")) return {};
    const std::string head = lower(body.substr(0, std::min<size_t>(body.find("?>"), 200)));
    const size_t at = head.find("encoding");
    if (at == std::string::npos) return {};
    const size_t open = head.find_first_of("'\"", at);
    if (open == std::string::npos) return {};
    const size_t close = head.find(head[open], open + 1);
    if (close == std::string::npos) return {};
    return head.substr(open + 1, close - open - 1);
}

}  // namespace

std::string current_code_page() {
    return config::settings().code_page;
}

std::string utf8_to_code_page(std::string_view utf8, std::string_view code_page) {
    if (is_gbk(code_page)) return platform::text::utf8_to_gbk(utf8);
    if (is_utf8(code_page)) return std::string(utf8);
    return convert(utf8, std::string(code_page), "UTF-8", "?");
}

std::string code_page_to_utf8(std::string_view bytes, std::string_view code_page) {
    if (is_gbk(code_page)) return platform::text::gbk_to_utf8(bytes);
    if (is_utf8(code_page)) return clean_utf8(bytes);
    return convert(bytes, "UTF-8", std::string(code_page), "\xEF\xBF\xBD");
}

std::string decode_reply_text(std::string_view body, std::string_view content_type) {
    const std::string charset = charset_of(content_type);
    if (!charset.empty()) return code_page_to_utf8(body, charset);
    if (body.starts_with("\xEF\xBB\xBF")) return clean_utf8(body.substr(3));
    if (body.starts_with("\xFF\xFE"))
        return convert(body.substr(2), "UTF-8", "UTF-16LE", "\xEF\xBF\xBD");
    if (body.starts_with("\xFE\xFF"))
        return convert(body.substr(2), "UTF-8", "UTF-16BE", "\xEF\xBF\xBD");
    // An XML reply names its own encoding; a server that sends GBK without
    // a charset would otherwise turn into replacement characters.
    if (const std::string declared = xml_declared_encoding(body); !declared.empty())
        return code_page_to_utf8(body, declared);
    return clean_utf8(body);
}

}  // namespace corvane::net
