/*
 * Turns words of a command line into automation values and turns values back into printable text.
 * A line is first cut into words with quotes and escapes left in place; each word then goes, by
 * its first characters, to the text, byte-block or number reader. A malformed line or word comes
 * back as nullopt. Printing works from the value's type tag instead. The functions share no state,
 * so the one order that matters is cutting a line before reading its words.
 */
#include "tools/ctlsh/script_values.h"

#include <cstdint>
#include <limits>

namespace ctlsh {

namespace am = platform::automation;

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The sign is taken off before the base prefix, so -0x10 reads as base 16 and gives -16. A bare 0x
// is too short to count as a prefix and fails on its x as a decimal digit.
std::optional<am::Variant> parse_number(std::string_view word) {
    bool negative = false;
    if (!word.empty() && word.front() == '-') {
        negative = true;
        word.remove_prefix(1);
    }
    uint32_t base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    if (word.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : word) {
        const int d = hex_digit(c);
        if (d < 0 || static_cast<uint32_t>(d) >= base) return std::nullopt;
        n = n * base + static_cast<uint32_t>(d);
        // Testing after each digit keeps n within 32 bits before the next multiplication, so the
        // 64-bit accumulator cannot wrap however long the word is.
        if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    if (negative) {
        // The limit is one above the positive one: -2147483648 is still an I4. The negation is
        // done in 64 bits because 2147483648 does not fit an int32_t.
        if (n > uint64_t{1} << 31) return std::nullopt;
        return am::Variant(static_cast<int32_t>(-static_cast<int64_t>(n)));
    }
    // 2147483647 is the last I4; 2147483648 becomes a UI4.
    if (n <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return am::Variant(static_cast<int32_t>(n));
    }
    return am::Variant(static_cast<uint32_t>(n));
}

std::optional<am::Variant> parse_text(std::string_view word) {
    // A lone quote is refused by the length test, and "a"b by its last character. The escape and
    // quote checks below catch a stray quote inside, as in "a"b".
    if (word.size() < 2 || word.back() != '"') return std::nullopt;
    word = word.substr(1, word.size() - 2);
    std::string text;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\\') {
            if (i + 1 >= word.size() || (word[i + 1] != '"' && word[i + 1] != '\\')) {
                return std::nullopt;
            }
            text += word[++i];
        } else if (word[i] == '"') {
            return std::nullopt;
        } else {
            text += word[i];
        }
    }
    return am::Variant(std::move(text));
}

std::optional<am::Variant> parse_bytes(std::string_view hex) {
    // No digits at all passes this test and yields an empty block, which is what x: means.
    if (hex.size() % 2 != 0) return std::nullopt;
    am::Bytes bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_digit(hex[i]);
        const int lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return am::Variant(std::move(bytes));
}

}  // namespace

std::optional<std::vector<std::string>> split_words(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (is_space(line[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                // A backslash skips the character after it, so an escaped quote does not close the
                // text. One at the very end of the line advances by one and is then reported as
                // unclosed.
                i += (line[i] == '\\' && i + 1 < line.size()) ? 2 : 1;
            }
            if (i >= line.size()) return std::nullopt;
            ++i;
            // A text ends its word: "a"b is not a value.
            while (i < line.size() && !is_space(line[i]))
                ++i;
        } else {
            while (i < line.size() && !is_space(line[i]))
                ++i;
        }
        words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<am::Variant> parse_value(std::string_view word) {
    if (word.empty()) return std::nullopt;
    if (word.front() == '"') return parse_text(word);
    if (word.size() >= 2 && word[0] == 'x' && word[1] == ':') return parse_bytes(word.substr(2));
    return parse_number(word);
}

std::string format_value(const am::Variant& value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    switch (value.type()) {
        case am::Type::I2:
            return std::to_string(value.i2());
        case am::Type::I4:
            return std::to_string(value.i4());
        case am::Type::UI2:
            return std::to_string(value.ui2());
        case am::Type::UI4:
            return std::to_string(value.ui4());
        case am::Type::Bool:
            return value.boolean() ? "1" : "0";
        case am::Type::String: {
            std::string out = "\"";
            for (char c : value.str()) {
                // Plain char may be signed; without the cast, bytes from 0x80 up could compare
                // below 0x20 and index the digit table with a negative number. As it is, such
                // bytes print unchanged.
                const auto u = static_cast<unsigned char>(c);
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += c;
                } else if (u < 0x20 || u == 0x7F) {
                    out += "\\x";
                    out += kDigits[u >> 4];
                    out += kDigits[u & 0x0F];
                } else {
                    out += c;
                }
            }
            return out + "\"";
        }
        case am::Type::Bytes: {
            std::string out = "x:";
            for (uint8_t b : value.bytes()) {
                out += kDigits[b >> 4];
                out += kDigits[b & 0x0F];
            }
            return out;
        }
        case am::Type::Empty:
        case am::Type::Variant:
            break;
    }
    return "empty";
}

}  // namespace ctlsh
