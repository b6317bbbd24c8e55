// GBK <-> UTF-8 at the edges where a device, a server or a file speaks GBK
// (the Chinese ANSI code page, 936). Inside, text is UTF-8.
//
// Conversion never fails and never reads or writes outside its input:
// - GBK to UTF-8: a byte that does not start a valid GBK character (a lone
//   lead byte, a lead byte followed by an invalid trail byte, a lead byte at
//   the end) becomes U+FFFD, one per byte, and conversion goes on with the
//   next byte; a valid trail byte is never swallowed by a broken lead byte.
// - UTF-8 to GBK: an invalid UTF-8 byte becomes '?', one per byte; a valid
//   character that GBK cannot hold becomes one '?' (as Windows' default
//   character does).
// 0x80 is the euro sign, as in code page 936.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

std::string gbk_to_utf8(std::string_view gbk);
std::string utf8_to_gbk(std::string_view utf8);

// Between any two encodings iconv knows, by iconv's names ("UTF-8",
// "UTF-16LE", "GB18030"): input that is invalid or that the target cannot
// hold becomes `replacement`, one per byte. With an encoding iconv does not
// know, ASCII is kept and every other byte replaced.
std::string convert_encoding(std::string_view in, const char* to, const char* from,
                             std::string_view replacement);

// Length of the valid UTF-8 sequence at the start of `s` (1 to 4), or 0 when
// it does not start with one (overlong forms and surrogates are invalid).
size_t utf8_sequence_length(std::string_view s);

}  // namespace platform::text
