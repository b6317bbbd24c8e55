// The node scanner of the XML reader: what starts at a byte offset of the
// document text and where it ends. It never reads outside the text and never
// stops inside a double-byte character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::xml {

enum class NodeKind : int32_t {
    kEndTag = 0,
    kElement = 1,
    kText = 2,
    kWhitespace = 4,
    kCData = 8,
    kProcessingInstruction = 16,
    kComment = 32,
    kDocType = 64,
    kError = -1,
    kEnd = -2,
};

struct Node {
    NodeKind kind = NodeKind::kEnd;
    size_t start = 0;            // offset of the node's first byte
    size_t length = 0;           // bytes up to and including its last
    bool empty_element = false;  // a start tag ending in "/>"
    std::string error;           // for kError: the message
};

Node scan_node(std::string_view doc, size_t pos);

// The name of a start tag (after '<') or end tag (after "</") at `tag`: up to
// a blank, '/', '>' (or the end of the tag).
std::string_view tag_name(std::string_view tag, size_t name_offset);

// The content of a CDATA section, processing instruction or comment node:
// the node without its delimiters.
std::string_view node_inside(std::string_view doc, const Node& node);

// Calls `visit(name, raw value)` for each attribute of the start tag or
// processing instruction `tag`, whose own name starts at `name_offset`, in
// order, until it returns false. Values have their quotes removed and
// entities not decoded; an attribute without "=" has an empty value.
void for_each_attribute(std::string_view tag, size_t name_offset,
                        const std::function<bool(std::string_view, std::string_view)>& visit);

// The raw value (quotes removed, entities not decoded) of the first
// attribute named `key` in the start tag or processing instruction `tag`,
// whose own name starts at `name_offset`. Nothing when there is none.
std::optional<std::string_view> raw_attribute(std::string_view tag, size_t name_offset,
                                              std::string_view key);

}  // namespace corvane::xml
