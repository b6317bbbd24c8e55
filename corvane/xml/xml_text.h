// Byte-level helpers of the XML reader. The document text is in the ANSI
// code page (GBK): a lead byte 0x81-0xFE and a valid trail byte form one
// character, which no search may cut in two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::xml {

inline bool is_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool is_gbk_lead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
inline bool is_gbk_trail(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Bytes of the character at `pos` (`pos` < text.size()): 2 for a lead byte
// followed by a trail byte, else 1. A lead byte before a byte that cannot
// trail (a '<', a blank, the end) stands alone, so it never swallows markup.
inline size_t char_length(std::string_view text, size_t pos) {
    if (is_gbk_lead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
        is_gbk_trail(static_cast<unsigned char>(text[pos + 1])))
        return 2;
    return 1;
}

// Converts UTF-8 to the ANSI text the reader works on: code points up to
// 0xFF become one byte of that value; every other code point, an invalid
// lead byte and a sequence cut short become '?'.
std::string utf8_to_ansi(std::string_view utf8);

// Decodes the five predefined entities and character references up to 0xFF;
// anything else keeps its '&' and decoding goes on after it.
std::string decode_entities(std::string_view ansi);

// A name argument as a tag name in the document: the argument's GBK form,
// cut before the first blank, '=', '/', '[' or ']'.
std::string name_key(std::string_view utf8_name);

// An answer of the reader for the rest of the client (which works in UTF-8).
std::string ansi_to_utf8(std::string_view ansi);

}  // namespace corvane::xml
