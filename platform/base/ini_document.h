// The text of one INI ("private profile") file, read and edited in memory.
//
// Reading follows the rules of the Windows profile functions that the system
// relies on:
// - A line is a section header when, after leading white space, it starts
//   with '[' and holds a ']'; the name runs to the LAST ']' of the line, so
//   names such as "LogInf=0" or "a]b" are read as written. Names are compared
//   with surrounding white space removed.
// - Other lines are "key=value" (split at the first '='; white space around
//   the key and around the value removed), lines without '=' (listed only by
//   `section_lines`), comments (first character ';') and blank lines. Lines
//   before the first section belong to no section.
// - Section and key names compare case-insensitively (ASCII letters; other
//   bytes must be equal). The first section of a name is the only one read or
//   edited; within it the first key of a name wins.
// - Values are bytes: no quotes are removed and no escapes are read, so GBK or
//   UTF-8 text comes back exactly as it was written.
// - Lines end with "\n" or "\r\n"; a last line without a newline is a line; a
//   UTF-8 byte-order mark at the start is skipped.
//
// Edits change only the lines they concern; every other byte of the text,
// line endings included, is kept. A new key goes after the last non-blank
// line of its section, a new section at the end of the text. New lines end
// like the first line of the text ("\r\n" for an empty text).
//
// Names and values that would not read back as written are refused (the edit
// returns false and changes nothing): empty names, control characters in a
// name, ']' in a section name, '=' in a key or a key starting with '[' or ';',
// and a value holding a line break or a NUL. Such a value from a device or a
// server would otherwise inject lines into the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    // The text with the edits applied.
    std::string text() const;

    bool has_section(std::string_view section) const;
    // The value of `key` in `section`, or nothing when the section, the key,
    // or its '=' is missing.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    // Every section header's name in file order, duplicates included, empty
    // names left out.
    std::vector<std::string> section_names() const;
    // The keys (lines with '=' and a non-empty key) of `section` in order.
    std::vector<std::string> key_names(std::string_view section) const;
    // The lines of `section` as "key=value" (trimmed), and lines without '='
    // trimmed; blank lines and comments left out.
    std::vector<std::string> section_lines(std::string_view section) const;

    // Sets `key` of `section` to `value` (leading white space of the value is
    // dropped, as the Windows writer does), creating the section or the key.
    bool set(std::string_view section, std::string_view key, std::string_view value);
    // Removes the first `key` of `section`; true also when there was none.
    bool remove_key(std::string_view section, std::string_view key);
    // Removes the first section of that name with all its lines; true also
    // when there was none.
    bool remove_section(std::string_view section);

    static bool valid_section_name(std::string_view section);
    static bool valid_key_name(std::string_view key);
    static bool valid_value(std::string_view value);

private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\n", "\r\n" or "" for a last line without one
    };
    // [begin, end) line indexes of a section's body, and its header index.
    struct Span {
        size_t header;
        size_t begin;
        size_t end;
    };

    std::optional<Span> find_section(std::string_view section) const;
    std::optional<size_t> find_key(const Span& span, std::string_view key) const;
    const std::string& new_line_end() const;
    void end_line_at(size_t index);

    std::string bom_;
    std::vector<Line> lines_;
};

// Windows' white space for profile text: ' ', '\t', '\n', '\v', '\f', '\r'
// and 0x1A.
bool is_profile_space(char c);
std::string_view trim_profile_space(std::string_view s);
// ASCII case-insensitive equality.
bool names_equal(std::string_view a, std::string_view b);

// The integer of a profile value, as GetPrivateProfileInt reads it: leading
// white space and control characters skipped, one optional sign, then a base
// prefix "0x"/"0X" (16), "0o"/"0O" (8) or "0b"/"0B" (2), else base 10;
// digits up to the first character that is no digit of the base; the sum
// wraps at 32 bits and a '-' negates it. "12abc" is 12, " 7" is 7, "-3" is -3,
// "0x10" is 16, "08" is 8, "abc" is 0.
int32_t parse_profile_int(std::string_view text);

}  // namespace platform::ini
