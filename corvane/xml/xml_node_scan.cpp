/*
 * Splits double-byte document text into nodes. scan_node picks the construct from the first bytes
 * at an offset, leaves the search for its end to a rule suited to that construct, and returns the
 * kind with its byte range. A node other than kEnd is at least one byte long, so a caller walks
 * the text by continuing at start + length until kEnd. Markup that cannot be delimited comes back
 * as a kError node with a message and a range to skip. The name, content and attribute helpers
 * then cut views out of a node already delimited, so those views last only as long as the document
 * text.
 */
#include "corvane/xml/xml_node_scan.h"

#include <cstdio>
#include <cstring>

#include "corvane/xml/xml_text.h"

namespace corvane::xml {

namespace {

// The format must hold one %s and then one %d, which is why the offset is narrowed to int.
// snprintf cuts anything beyond 95 characters.
std::string message(const char* format, const char* what, size_t offset) {
    char text[96];
    std::snprintf(text, sizeof text, format, what, static_cast<int>(offset));
    return text;
}

// Used when the first bytes already rule out a known construct. For "<1>ab" at offset 0 the node
// is 3 bytes long, so the next scan starts at "ab".
Node error_node(std::string_view doc, size_t start, std::string text) {
    // The scan goes on after the next '>' (or at the end of the text).
    const size_t gt = doc.find('>', start);
    Node n;
    n.kind = NodeKind::kError;
    n.start = start;
    n.length = (gt == std::string_view::npos ? doc.size() : gt + 1) - start;
    n.error = std::move(text);
    return n;
}

// Claims the rest of the text, so the scan after this node returns kEnd.
Node unterminated(std::string_view doc, size_t start, const char* what) {
    Node n;
    n.kind = NodeKind::kError;
    n.start = start;
    n.length = doc.size() - start;
    n.error = message("%s at offset %d unterminated", what, start);
    return n;
}

Node ending_at(NodeKind kind, size_t start, size_t end_exclusive) {
    Node n;
    n.kind = kind;
    n.start = start;
    n.length = end_exclusive - start;
    return n;
}

// '>' and both quotes are never trail bytes, so a byte search is exact here.
size_t start_tag_end(std::string_view doc, size_t from) {
    // Returns the index of the closing '>' itself, so callers add 1 for the length. In <a b="x>y">
    // the quote at 5 jumps to its partner at 9, the '>' at 7 is never looked at, and the result is
    // 10. A quote left open gives npos, even if a '>' follows it.
    for (size_t i = from; i < doc.size(); ++i) {
        const char c = doc[i];
        if (c == '>') return i;
        if (c == '"' || c == '\'') {
            const size_t close = doc.find(c, i + 1);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close;
        }
    }
    return std::string_view::npos;
}

// "]]>" must be searched character by character: ']' can be a trail byte.
size_t find_multibyte(std::string_view doc, size_t from, std::string_view what) {
    // `from` must lie on a character boundary; otherwise the steps fall out of phase and a trail
    // byte could be tested as a character of its own.
    for (size_t i = from; i < doc.size(); i += char_length(doc, i)) {
        if (doc.compare(i, what.size(), what) == 0) return i;
    }
    return std::string_view::npos;
}

// From just after "<!D": the end of the declaration, past an internal subset
// whose declarations ("<!E", "<!A", "<!N") may hold their own '>'.
size_t doctype_end(std::string_view doc, size_t from) {
    size_t i = from;
    while (i < doc.size()) {
        const char c = doc[i];
        if (c == '>') return i;
        if (c == '[') {
            i += 1;
            while (i < doc.size() && doc[i] != ']') {
                // strchr also matches the terminating zero of "EAN", so a zero byte in the text
                // has to be excluded separately.
                if (doc[i] == '<' && i + 2 < doc.size() && doc[i + 1] == '!' &&
                    std::strchr("EAN", doc[i + 2]) != nullptr && doc[i + 2] != '\0') {
                    // Quotes are honoured here, so the '>' in <!ENTITY a "x>y"> does not end the
                    // declaration early.
                    const size_t gt = start_tag_end(doc, i + 2);
                    if (gt == std::string_view::npos) return gt;
                    i = gt + 1;
                    continue;
                }
                // A comment is skipped as a whole because a ']' inside it would otherwise close
                // the subset.
                if (doc.compare(i, 4, "<!--") == 0) {
                    const size_t end = doc.find("-->", i + 4);
                    if (end == std::string_view::npos) return end;
                    i = end + 3;
                    continue;
                }
                i += char_length(doc, i);
            }
            // The inner loop ends either at the ']' or at the end of the text; only the first lets
            // the search for the closing '>' go on.
            if (i >= doc.size()) return std::string_view::npos;
            i += 1;  // the ']'
            continue;
        }
        if (c == '"' || c == '\'') {
            const size_t close = doc.find(c, i + 1);
            if (close == std::string_view::npos) return close;
            i = close + 1;
            continue;
        }
        i += char_length(doc, i);
    }
    return std::string_view::npos;
}

// Everything from 'a' upwards passes, which lets names begin with a double-byte character. Digits,
// '-' and '.' do not pass, so "<1" becomes an error node.
bool starts_name(unsigned char c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || c >= 0x61;
}

}  // namespace

Node scan_node(std::string_view doc, size_t pos) {
    if (pos >= doc.size()) {
        Node n;
        n.kind = NodeKind::kEnd;
        n.start = doc.size();
        return n;
    }
    if (doc[pos] != '<') {
        // '<' is never a trail byte either.
        const size_t lt = doc.find('<', pos);
        // Text runs to the next '<' or to the end of the document. It holds at least one byte,
        // because doc[pos] is not '<'.
        const size_t end = lt == std::string_view::npos ? doc.size() : lt;
        bool blank = true;
        for (size_t i = pos; i < end && blank; ++i)
            blank = is_blank(static_cast<unsigned char>(doc[i]));
        return ending_at(blank ? NodeKind::kWhitespace : NodeKind::kText, pos, end);
    }
    if (pos + 1 >= doc.size()) return unterminated(doc, pos, "tag");
    const unsigned char c = static_cast<unsigned char>(doc[pos + 1]);
    if (c == '/') {
        // Unlike in a start tag, quotes mean nothing here: the first '>' ends the end tag.
        const size_t gt = doc.find('>', pos + 2);
        if (gt == std::string_view::npos) return unterminated(doc, pos, "Element end tag");
        return ending_at(NodeKind::kEndTag, pos, gt + 1);
    }
    if (starts_name(c)) {
        const size_t gt = start_tag_end(doc, pos + 1);
        if (gt == std::string_view::npos) return unterminated(doc, pos, "Element tag");
        Node n = ending_at(NodeKind::kElement, pos, gt + 1);
        // gt - 1 is at least pos + 1, since a name character stands between '<' and '>', so this
        // never reads before the tag.
        n.empty_element = doc[gt - 1] == '/';
        return n;
    }
    if (c == '?') {
        // '?', '-' and '>' lie below 0x40, where GBK trail bytes begin, so plain searches for "?>"
        // and "-->" cannot match inside a character.
        const size_t end = doc.find("?>", pos + 2);
        if (end == std::string_view::npos) return unterminated(doc, pos, "Processing instruction");
        return ending_at(NodeKind::kProcessingInstruction, pos, end + 2);
    }
    if (c == '!') {
        // pos + 1 is inside the text, so pos + 2 is at most its size, which substr accepts. With
        // "<!" at the very end, `after` is empty and the short comparisons below simply fail.
        const std::string_view after = doc.substr(pos + 2);
        if (after.substr(0, 1) == "-") {
            if (after.substr(0, 2) != "--")
                return error_node(doc, pos,
                                  message("Incorrect %s at offset %d", "comment tag", pos));
            // The search starts after the opening "<!--", so its dashes cannot double as the
            // closing ones: "<!-->" is not a complete comment. node_inside relies on the resulting
            // minimum of 7 bytes.
            const size_t end = doc.find("-->", pos + 4);
            if (end == std::string_view::npos) return unterminated(doc, pos, "Comment");
            return ending_at(NodeKind::kComment, pos, end + 3);
        }
        if (after.substr(0, 1) == "[") {
            if (after.substr(0, 2) != "[C")
                return error_node(doc, pos, message("Incorrect %s at offset %d", "tag", pos));
            // Only "<![C" has been checked, so the search starts right after those 4 bytes;
            // node_inside allows for a keyword that is cut there.
            const size_t end = find_multibyte(doc, pos + 4, "]]>");
            if (end == std::string_view::npos) return unterminated(doc, pos, "CDATA Section");
            return ending_at(NodeKind::kCData, pos, end + 3);
        }
        if (after.substr(0, 1) == "D") {
            const size_t end = doctype_end(doc, pos + 3);
            if (end == std::string_view::npos) return unterminated(doc, pos, "Doctype");
            return ending_at(NodeKind::kDocType, pos, end + 1);
        }
        if (after.empty()) return unterminated(doc, pos, "tag");
        return error_node(doc, pos, message("Incorrect %s at offset %d", "! tag", pos));
    }
    return error_node(doc, pos, message("Incorrect %s at offset %d", "tag name character", pos));
}

std::string_view tag_name(std::string_view tag, size_t name_offset) {
    size_t end = name_offset;
    while (end < tag.size()) {
        const unsigned char c = static_cast<unsigned char>(tag[end]);
        if (is_blank(c) || c == '/' || c == '>') break;
        ++end;
    }
    return tag.substr(name_offset, end - name_offset);
}

std::string_view node_inside(std::string_view doc, const Node& node) {
    const std::string_view whole = doc.substr(node.start, node.length);
    switch (node.kind) {
        case NodeKind::kCData: {
            // After "<![CDATA[" (or after "<![C" when the keyword is cut).
            const size_t open = whole.find('[', 3);
            const size_t from = open == std::string_view::npos ? 4 : open + 1;
            // A '[' that was found lies before the final "]]>", so `from` is at most size - 3 and
            // the length cannot wrap. "<![CDATA[ab]]>" has 14 bytes: from is 9 and the length 14 -
            // 3 - 9 = 2.
            return whole.substr(from, whole.size() - 3 - from);
        }
        case NodeKind::kProcessingInstruction:
            return whole.substr(2, whole.size() - 4);
        case NodeKind::kComment:
            return whole.substr(4, whole.size() - 7);
        default:
            return whole;
    }
}

void for_each_attribute(std::string_view tag, size_t name_offset,
                        const std::function<bool(std::string_view, std::string_view)>& visit) {
    auto ends_name = [](unsigned char c) {
        return c == '=' || c == '>' || c == '/' || c == '?' || is_blank(c);
    };
    // Steps over the tag's own name first, so that it is not reported as an attribute.
    size_t i = name_offset;
    while (i < tag.size() && !ends_name(static_cast<unsigned char>(tag[i])) && tag[i] != '=')
        ++i;
    while (i < tag.size()) {
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        if (c == '>') break;
        if (is_blank(c) || ends_name(c)) {
            ++i;  // a blank, a '/' or '?' before the end, or a stray '='
            continue;
        }
        if (c == '"' || c == '\'') {  // a value without a name
            const size_t close = tag.find(static_cast<char>(c), i + 1);
            if (close == std::string_view::npos) break;
            i = close + 1;
            continue;
        }
        const size_t name_start = i;
        while (i < tag.size() && !ends_name(static_cast<unsigned char>(tag[i])))
            ++i;
        // The name holds at least one byte, because the checks above consumed every character that
        // could end it.
        const std::string_view name = tag.substr(name_start, i - name_start);
        while (i < tag.size() && is_blank(static_cast<unsigned char>(tag[i])))
            ++i;
        std::string_view value;
        // Without '=' the value stays empty and i already stands on the next name: a b="1" yields
        // ("a", "") and then ("b", "1").
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && is_blank(static_cast<unsigned char>(tag[i])))
                ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char quote = tag[i];
                const size_t close = tag.find(quote, i + 1);
                const size_t end = close == std::string_view::npos ? tag.size() : close;
                value = tag.substr(i + 1, end - i - 1);
                // With no closing quote, end is the tag size and i passes it by one; the i <
                // tag.size() tests then end the walk.
                i = end + 1;
            } else {
                const size_t start = i;
                // '/' does not end an unquoted value, so x=a/b gives "a/b".
                while (i < tag.size() && tag[i] != '>' &&
                       !is_blank(static_cast<unsigned char>(tag[i])))
                    ++i;
                value = tag.substr(start, i - start);
            }
        }
        if (!visit(name, value)) return;
    }
}

std::optional<std::string_view> raw_attribute(std::string_view tag, size_t name_offset,
                                              std::string_view key) {
    std::optional<std::string_view> found;
    for_each_attribute(tag, name_offset, [&](std::string_view name, std::string_view value) {
        if (name != key) return true;
        found = value;
        // Returning false stops the walk, so the first of several equal names wins. The optional
        // keeps a missing attribute apart from one with an empty value.
        return false;
    });
    return found;
}

}  // namespace corvane::xml
