/*
 * Fills a caller's key table from text lines, cutting the text in place. CtpParseArgs optionally
 * clears the table, splits the text into lines and counts those that parse_line matches;
 * parse_line isolates key and value, finds the entry and stores the value by the entry's type.
 * Value pointers lead into the caller's text, so it must outlive their use.
 */
#include "common/devtext/ctp_args.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/devtext/ctp_copy.h"

namespace devtext {

namespace {

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == ':' || c == '=';
}

void clear_entries(CtpKeyTable* table, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        CtpKeyTable& e = table[i];
        e.value = nullptr;
        if (!e.destination) continue;
        switch (e.type) {
            case kCtpKeyInt:
                *static_cast<int32_t*>(e.destination) = 0;
                break;
            case kCtpKeyChars:
                if (e.size > 0) static_cast<char*>(e.destination)[0] = '\0';
                break;
            case kCtpKeyPointer:
                *static_cast<const char**>(e.destination) = nullptr;
                break;
            default:
                break;
        }
    }
}

// The first matching entry wins, so a later duplicate key in the table is never filled.
CtpKeyTable* find_entry(const char* key, CtpKeyTable* table, int32_t count, bool case_sensitive) {
    for (int32_t i = 0; i < count; ++i) {
        const char* k = table[i].key;
        if (!k) continue;
        // The line's key loses its dash too, so "-w" and "w" match either way round.
        if (*k == '-') ++k;
        if (case_sensitive ? std::strcmp(k, key) == 0 : strcasecmp(k, key) == 0) return &table[i];
    }
    return nullptr;
}

// Parses one NUL-terminated line; true when it matched a key.
bool parse_line(char* line, CtpKeyTable* table, int32_t count, bool case_sensitive) {
    size_t len = std::strlen(line);
    while (len > 0 && (is_white(line[len - 1]) || line[len - 1] == '"'))
        line[--len] = '\0';
    char* p = line;
    while (is_white(*p))
        ++p;
    if (*p == '-') ++p;
    char* key = p;
    while (*p && !is_separator(*p))
        ++p;
    // A key with no separator behind it is no match, even if the table has it. Trailing white
    // space is already gone by now.
    if (*p == '\0') return false;
    *p++ = '\0';
    CtpKeyTable* e = find_entry(key, table, count, case_sensitive);
    if (!e) return false;
    // For the line -name = "Gate 1" the closing quote was cut above; skipping the equals sign,
    // space and opening quote here leaves Gate 1.
    while (*p && (is_separator(*p) || *p == '"'))
        ++p;
    e->value = p;
    if (!e->destination) {
        // Without a destination the entry itself takes the result: an integer goes into size,
        // other types get the text pointer as their destination.
        if (e->type == kCtpKeyInt) {
            e->size = CtpParseInt(p);
        } else {
            e->destination = p;
        }
        return true;
    }
    switch (e->type) {
        case kCtpKeyInt:
            *static_cast<int32_t*>(e->destination) = CtpParseInt(p);
            break;
        case kCtpKeyChars:
            if (e->size > 0) {
                char* dest = static_cast<char*>(e->destination);
                std::memset(dest, 0, static_cast<size_t>(e->size));
                CopyTextBounded(dest, p, static_cast<size_t>(e->size));
            }
            break;
        case kCtpKeyString:
            static_cast<std::string*>(e->destination)->assign(p);
            break;
        case kCtpKeyPointer:
            *static_cast<const char**>(e->destination) = p;
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

int32_t CtpParseInt(const char* value) {
    long long v = std::strtoll(value, nullptr, 0);
    // Values from 2^31 to 2^32 - 1 keep their bits and turn negative, so 0xFFFFFFFF gives -1;
    // anything larger is clamped to that same value.
    if (v > static_cast<long long>(UINT32_MAX)) v = UINT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

int32_t CtpParseArgs(char* text, CtpKeyTable* table, int32_t count, uint32_t flags) {
    if (!text || !table || count <= 0) return 0;
    const bool case_sensitive = flags & kCtpArgsCaseSensitive;
    if (!(flags & kCtpArgsKeepOld)) clear_entries(table, count);
    int32_t matched = 0;
    char* line = text;
    if (flags & kCtpArgsNulLines) {
        while (*line) {
            // The next line must be located first, because parse_line writes NUL bytes into this
            // one.
            const size_t len = std::strlen(line);
            char* next = line + len + 1;
            if (parse_line(line, table, count, case_sensitive)) ++matched;
            line = next;
        }
        return matched;
    }
    for (;;) {
        char* eol = std::strstr(line, "\r\n");
        // Stops at an empty line, or when no CR LF is left; text after the last CR LF is not
        // parsed.
        if (!eol || eol == line) break;
        *eol = '\0';
        if (parse_line(line, table, count, case_sensitive)) ++matched;
        line = eol + 2;
    }
    return matched;
}

}  // namespace devtext
