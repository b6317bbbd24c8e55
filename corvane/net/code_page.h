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

// `text` (already in `code_page`) with an XML declaration that names
// `code_page`: a declared encoding is replaced, a declaration without one
// gets one, and text without a declaration gets one unless it is plain
// ASCII (which reads the same either way; an empty reply stays empty).
// A reply decoded and stored in the code page would otherwise still claim
// the encoding it came in, and its reader would decode it a second time.
std::string label_xml_encoding(std::string_view text, std::string_view code_page);

}  // namespace corvane::net
