/*
 * Holds an INI file as a list of lines, each with its own line ending, so that text() gives back
 * untouched lines byte for byte. Nothing is indexed: lookups classify the lines again on each
 * call, find the section's span first and then the key inside it. Names compare without regard to
 * ASCII case, and the first match wins for sections and keys alike. Setting a value checks the
 * arguments before it changes anything, and edits touch only the lines concerned, so comments and
 * order elsewhere survive.
 */
#include "platform/base/ini_document.h"

namespace platform::ini {

namespace {

enum class Kind { kBlank, kComment, kSection, kKey, kBare };

// The views point into the classified line and are valid only while that line is unchanged.
struct Parsed {
    Kind kind = Kind::kBlank;
    std::string_view name;   // section name, key, or the whole bare line
    std::string_view value;  // for kKey
};

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && is_profile_space(s.front()))
        s.remove_prefix(1);
    return s;
}

Parsed classify(std::string_view line) {
    Parsed p;
    std::string_view s = trim_left(line);
    if (s.empty()) return p;
    if (s.front() == ';') {
        p.kind = Kind::kComment;
        return p;
    }
    if (s.front() == '[') {
        // The last ']' closes the name and what follows it is ignored: "[a]b] x" names the section
        // "a]b".
        size_t close = s.rfind(']');
        if (close != std::string_view::npos) {
            p.kind = Kind::kSection;
            p.name = trim_profile_space(s.substr(1, close - 1));
            return p;
        }
        // No ']': read as an ordinary line, as Windows does.
    }
    s = trim_profile_space(s);
    size_t eq = s.find('=');
    if (eq == std::string_view::npos) {
        p.kind = Kind::kBare;
        p.name = s;
        return p;
    }
    p.kind = Kind::kKey;
    p.name = trim_profile_space(s.substr(0, eq));
    // s has lost its outer blanks already, so only the left side remains to trim: " Port = 80 "
    // gives "Port" and "80".
    p.value = trim_left(s.substr(eq + 1));
    return p;
}

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool has_control(std::string_view s) {
    for (unsigned char c : s) {
        if (is_control(c)) return true;
    }
    return false;
}

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

bool is_profile_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1A';
}

std::string_view trim_profile_space(std::string_view s) {
    s = trim_left(s);
    while (!s.empty() && is_profile_space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Reads a leading number and stops at the first character that is not a digit of its base, as in
// "-12abc", which gives -12. A 0x, 0o or 0b prefix sets the base: "0x1F" gives 1 * 16 + 15 = 31. A
// plain leading zero does not, so "010" is 10. Text without digits gives 0.
int32_t parse_profile_int(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    uint32_t base = 10;
    if (i + 1 < s.size() && s[i] == '0') {
        switch (s[i + 1]) {
            case 'x':
            case 'X':
                base = 16;
                break;
            case 'o':
            case 'O':
                base = 8;
                break;
            case 'b':
            case 'B':
                base = 2;
                break;
            default:
                break;
        }
        if (base != 10) i += 2;
    }
    uint32_t result = 0;
    for (; i < s.size(); ++i) {
        int d = digit_value(s[i]);
        if (d >= static_cast<int>(base)) break;
        // Overflow wraps modulo 2^32: "4294967295" comes out as -1.
        result = result * base + static_cast<uint32_t>(d);
    }
    if (negative) result = 0u - result;
    return static_cast<int32_t>(result);
}

IniDocument::IniDocument(std::string_view text) {
    // A mark left in the text would stand before the first '[' and hide that section header.
    if (text.substr(0, kBom.size()) == kBom) {
        bom_ = kBom;
        text.remove_prefix(kBom.size());
    }
    while (!text.empty()) {
        size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            // A last line without a newline keeps an empty end, so text() adds none: "a\r\nb"
            // becomes "a" with "\r\n" and "b" with "".
            lines_.push_back({std::string(text), ""});
            break;
        }
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            lines_.push_back({std::string(line), "\r\n"});
        } else {
            lines_.push_back({std::string(line), "\n"});
        }
        text.remove_prefix(nl + 1);
    }
}

std::string IniDocument::text() const {
    std::string out = bom_;
    for (const Line& l : lines_) {
        out += l.text;
        out += l.end;
    }
    return out;
}

std::optional<IniDocument::Span> IniDocument::find_section(std::string_view section) const {
    section = trim_profile_space(section);
    if (section.empty()) return std::nullopt;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Parsed p = classify(lines_[i].text);
        if (p.kind != Kind::kSection || !names_equal(p.name, section)) continue;
        // The span runs up to the next header of any name, exclusive. A later section of the same
        // name is not searched.
        size_t end = i + 1;
        while (end < lines_.size() && classify(lines_[end].text).kind != Kind::kSection)
            ++end;
        return Span{i, i + 1, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniDocument::find_key(const Span& span, std::string_view key) const {
    key = trim_profile_space(key);
    // A line such as "=5" parses as a key with an empty name, which an empty search must not
    // match.
    if (key.empty()) return std::nullopt;
    for (size_t i = span.begin; i < span.end; ++i) {
        Parsed p = classify(lines_[i].text);
        if (p.kind == Kind::kKey && names_equal(p.name, key)) return i;
    }
    return std::nullopt;
}

bool IniDocument::has_section(std::string_view section) const {
    return find_section(section).has_value();
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    auto span = find_section(section);
    if (!span) return std::nullopt;
    auto index = find_key(*span, key);
    if (!index) return std::nullopt;
    return std::string(classify(lines_[*index].text).value);
}

std::vector<std::string> IniDocument::section_names() const {
    std::vector<std::string> names;
    for (const Line& l : lines_) {
        Parsed p = classify(l.text);
        if (p.kind == Kind::kSection && !p.name.empty()) names.emplace_back(p.name);
    }
    return names;
}

std::vector<std::string> IniDocument::key_names(std::string_view section) const {
    std::vector<std::string> names;
    auto span = find_section(section);
    if (!span) return names;
    for (size_t i = span->begin; i < span->end; ++i) {
        Parsed p = classify(lines_[i].text);
        if (p.kind == Kind::kKey && !p.name.empty()) names.emplace_back(p.name);
    }
    return names;
}

std::vector<std::string> IniDocument::section_lines(std::string_view section) const {
    std::vector<std::string> out;
    auto span = find_section(section);
    if (!span) return out;
    for (size_t i = span->begin; i < span->end; ++i) {
        Parsed p = classify(lines_[i].text);
        if (p.kind == Kind::kKey) {
            out.push_back(std::string(p.name) + "=" + std::string(p.value));
        } else if (p.kind == Kind::kBare) {
            out.emplace_back(p.name);
        }
    }
    return out;
}

bool IniDocument::valid_section_name(std::string_view section) {
    section = trim_profile_space(section);
    return !section.empty() && section.find(']') == std::string_view::npos && !has_control(section);
}

bool IniDocument::valid_key_name(std::string_view key) {
    key = trim_profile_space(key);
    // A key starting with ';' would be read back as a comment, and one with '=' would be split too
    // early.
    return !key.empty() && key.front() != '[' && key.front() != ';' &&
           key.find('=') == std::string_view::npos && !has_control(key);
}

bool IniDocument::valid_value(std::string_view value) {
    // The explicit length 3 keeps the NUL in the search set. A line break in a value would start a
    // new line in the file.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

const std::string& IniDocument::new_line_end() const {
    static const std::string crlf = "\r\n";
    for (const Line& l : lines_) {
        if (!l.end.empty()) return l.end;
    }
    return crlf;
}

void IniDocument::end_line_at(size_t index) {
    if (index < lines_.size() && lines_[index].end.empty()) {
        std::string end = new_line_end();
        lines_[index].end = end;
    }
}

bool IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    if (!valid_section_name(section) || !valid_key_name(key) || !valid_value(value)) {
        return false;
    }
    section = trim_profile_space(section);
    key = trim_profile_space(key);
    value = trim_left(value);

    auto span = find_section(section);
    if (span) {
        if (auto index = find_key(*span, key)) {
            Line& line = lines_[*index];
            // The key keeps the file's spelling: setting "port" to 81 over "Port = 80" writes
            // "Port=81".
            line.text = std::string(classify(line.text).name) + "=" + std::string(value);
            return true;
        }
        // The new key goes after the section's last non-blank line, ahead of the blank lines
        // before the next header. With the header at 0, a key at 1 and a blank at 2, after is 1
        // and the new key is inserted at 2.
        size_t after = span->header;
        for (size_t i = span->begin; i < span->end; ++i) {
            if (classify(lines_[i].text).kind != Kind::kBlank) after = i;
        }
        // Without an ending on this line the new key would be joined to it.
        end_line_at(after);
        std::string end = new_line_end();
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1),
                      Line{std::string(key) + "=" + std::string(value), end});
        return true;
    }
    if (!lines_.empty()) end_line_at(lines_.size() - 1);
    // A copy, because new_line_end may refer into lines_, which the first push_back can
    // reallocate.
    std::string end = new_line_end();
    lines_.push_back({"[" + std::string(section) + "]", end});
    lines_.push_back({std::string(key) + "=" + std::string(value), end});
    return true;
}

bool IniDocument::remove_key(std::string_view section, std::string_view key) {
    auto span = find_section(section);
    if (!span) return true;
    if (auto index = find_key(*span, key)) {
        // Only the first match goes; a second line with the same key then becomes the one that get
        // finds.
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*index));
    }
    return true;
}

bool IniDocument::remove_section(std::string_view section) {
    auto span = find_section(section);
    if (span) {
        // Takes the header and all lines up to the next one, comments included.
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
    }
    return true;
}

}  // namespace platform::ini
