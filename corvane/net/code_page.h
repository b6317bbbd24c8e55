// The "ANSI" code page of the servers and of the reply files (a setting,
// GBK by default) at the edges; inside, text is UTF-8.
//
// Conversions never fail: what the target cannot hold becomes '?', invalid
// input becomes U+FFFD (to UTF-8) or '?' (from UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace corvane::net {

// The code page of the client's settings.
std::string current_code_page();

std::string utf8_to_code_page(std::string_view utf8, std::string_view code_page);
std::string code_page_to_utf8(std::string_view bytes, std::string_view code_page);

// A reply body as text, the way an HTTP client decodes it: by the charset of
// `content_type`, else by a byte-order mark, else by the encoding an XML
// declaration names, else as UTF-8. Returns UTF-8.
std::string decode_reply_text(std::string_view body, std::string_view content_type);

}  // namespace corvane::net
