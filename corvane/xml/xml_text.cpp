/*
 * Turns text into the byte form the XML reader searches, decodes entities in it, and converts
 * results back to UTF-8. utf8_to_ansi walks UTF-8 sequences itself, while name_key and
 * ansi_to_utf8 return pure ASCII unchanged and leave other text to the platform's GBK conversion.
 * decode_entities copies text in runs between '&' bytes and tries one entity at each. The
 * functions share no state, and each returns a new string.
 */
#include "corvane/xml/xml_text.h"

#include <cstdint>

#include "platform/base/text.h"

namespace corvane::xml {

namespace {

// A character reference's ';' must come within this many bytes of its '&'.
constexpr size_t kReferenceReach = 7;

bool is_ascii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// The value of "&#...;" between `digits` (after '#', or after "#x"); 0 when
// a byte is not a digit of the radix or the value passes what one byte holds.
uint32_t reference_value(std::string_view digits, bool hex) {
    // An empty digit run, as in "&#;" or "&#x;", gives 0, which the caller treats as no reference.
    if (digits.empty()) return 0;
    uint32_t value = 0;
    for (unsigned char c : digits) {
        uint32_t d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return 0;
        }
        value = value * (hex ? 16 : 10) + d;
        if (value > 0xFFFF) return 0;  // no more than seven bytes: never overflows
    }
    return value;
}

struct NamedEntity {
    std::string_view name;  // with its ';'
    char character;
};
constexpr NamedEntity kNamedEntities[] = {
    {"lt;", '<'}, {"amp;", '&'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'},
};

}  // namespace

std::string utf8_to_ansi(std::string_view utf8) {
    std::string out;
    // Each step consumes at least one byte and writes exactly one, so the output never outgrows
    // this reservation.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        size_t need;
        uint32_t cp;
        if ((lead & 0xE0) == 0xC0) {
            need = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            need = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            need = 3;
            cp = lead & 0x07;
        } else {
            out += '?';  // a trail byte or 11111xxx where a sequence should start
            ++i;
            continue;
        }
        ++i;
        size_t taken = 0;
        // The loop stops before an ASCII byte, which is then read as a character of its own.
        // Example: C3 A9 starts with cp 0x03 and ends as 0x03 << 6 | 0x29 = 0xE9, one byte; E4 B8
        // AD gives 0x4E2D, which is above 0xFF and becomes '?'.
        while (taken < need && i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0x80)) {
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
            ++i;
            ++taken;
        }
        out += (taken == need && cp <= 0xFF) ? static_cast<char>(cp) : '?';
    }
    return out;
}

std::string decode_entities(std::string_view s) {
    if (s.find('&') == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // A plain byte search cannot land inside a GBK character here: trail bytes start at 0x40,
        // and '&' is 0x26.
        const size_t at = s.find('&', i);
        if (at == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, at - i));
        const std::string_view rest = s.substr(at + 1);
        size_t used = 0;  // bytes after the '&' that the entity took
        char decoded = 0;
        if (!rest.empty() && rest[0] == '#') {
            // The window starts after the '&', so the ';' may be at index 6 at most: "&#00065;" is
            // decoded, "&#000065;" stays as text.
            const size_t semi = rest.substr(0, kReferenceReach).find(';');
            if (semi != std::string_view::npos) {
                const bool hex = rest.size() > 1 && rest[1] == 'x';
                // The length cannot wrap below zero: the '#', and the 'x' when there is one, stand
                // before the ';' that was found.
                const uint32_t value =
                    reference_value(rest.substr(hex ? 2 : 1, semi - (hex ? 2 : 1)), hex);
                // reference_value lets values up to 0xFFFF through, so the one-byte limit is
                // applied here. A result of 0 covers both a bad number and "&#0;"; either way
                // `used` stays 0 and the '&' is kept.
                if (value != 0 && value <= 0xFF) {
                    decoded = static_cast<char>(value);
                    used = semi + 1;
                }
            }
        } else {
            for (const NamedEntity& e : kNamedEntities) {
                // substr stops at the end of the text, so a cut-off entity such as "&am" simply
                // compares unequal.
                if (rest.substr(0, e.name.size()) == e.name) {
                    decoded = e.character;
                    used = e.name.size();
                    break;
                }
            }
        }
        if (used == 0) {
            out += '&';
            i = at + 1;
        } else {
            out += decoded;
            // Going on after the whole entity means output is never decoded again: "&amp;lt;"
            // becomes "&lt;", not "<".
            i = at + 1 + used;
        }
    }
    return out;
}

std::string name_key(std::string_view utf8_name) {
    std::string name =
        is_ascii(utf8_name) ? std::string(utf8_name) : platform::text::utf8_to_gbk(utf8_name);
    // Steps by whole characters because '[' (0x5B) and ']' (0x5D) are also valid GBK trail bytes;
    // a bytewise scan could cut a name in the middle of a character.
    for (size_t i = 0; i < name.size(); i += char_length(name, i)) {
        const char c = name[i];
        if (c == ' ' || c == '=' || c == '/' || c == '[' || c == ']') {
            name.resize(i);
            break;
        }
    }
    return name;
}

std::string ansi_to_utf8(std::string_view ansi) {
    if (is_ascii(ansi)) return std::string(ansi);
    return platform::text::gbk_to_utf8(ansi);
}

}  // namespace corvane::xml
