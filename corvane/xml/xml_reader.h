// CXmlReader: the client's reader of the reply files (".xsf") of the account
// and push servers.
//
// The whole file is loaded as text in the ANSI code page (GBK): a file that
// declares UTF-8, or no encoding, is converted first, and then only
// characters up to U+00FF survive (others read as '?'); a file declared
// "gb2312" keeps its bytes. An index of element positions is built over the
// text without copying it; texts are cut out and decoded when asked for.
// Every text the reader hands out (element texts, attribute values, the
// result text) is converted to UTF-8, and name arguments are UTF-8.
//
// Navigation has three positions: the parent, the current element and the
// current child. A name matches an element or attribute whose name equals
// it, or equals its part before a blank, '=', '/', '[' or ']'; an empty name
// matches any element. Matching is byte for byte.
//
// Calling pattern: LoadFile (give up on false); ResetPosition; FindElement()
// for the root; then IntoElement and FindElement("Result") + GetElementText,
// or a loop of FindChildElement("Remote") + GetChildAttribute(...).
//
// A reader is used by one thread at a time; it shares nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::xml {

class ElementIndex;

// The largest file LoadFile reads. Offsets are 32-bit, and a reply is far
// smaller.
inline constexpr int64_t kMaxDocumentBytes = 64 * 1024 * 1024;

class CXmlReader {
public:
    CXmlReader();
    // Parses `ansi_text` (document bytes in the ANSI code page) at once.
    explicit CXmlReader(std::string_view ansi_text);
    ~CXmlReader();
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    // ReadTextFile, then ParseText.
    bool LoadFile(const std::filesystem::path& path);
    // Loads the file as the document text; the result text is "<size> bytes".
    // False only when the file cannot be read (the result text then says
    // why); the document is then empty.
    bool ReadTextFile(const std::filesystem::path& path);
    // Builds the index and resets the positions. True when the document is
    // well-formed with exactly one top-level element; else the result text
    // ends with the first error (the index still holds what could be read).
    bool ParseText();

    // Current element and child := none; the next FindElement starts at the
    // first element under the parent.
    void ResetPosition();
    // The next sibling after the current element (or the parent's first
    // child) with the name; it becomes current. False changes nothing.
    bool FindElement(std::string_view name = {});
    // The next child of the current element after the current child; with no
    // current element, FindElement() first.
    bool FindChildElement(std::string_view name = {});
    // Parent := current, current := current child, child := none.
    bool IntoElement();
    // Back out of IntoElement: current := parent, parent := its parent, child
    // := the element that was current.
    bool OutOfElement();

    // The text of the current element: its content entity-decoded (blanks
    // kept) when it holds no child element; the text and CDATA parts when it
    // holds other markup; empty for an element with children or without
    // content.
    std::string GetElementText() const;
    // An attribute of the current element / current child, entity-decoded;
    // empty when missing.
    std::string GetAttribute(std::string_view name) const;
    std::string GetChildAttribute(std::string_view name) const;
    // The outcome of the last load, then ", " and the first parse error.
    std::string GetResultText() const;

private:
    int32_t find_sibling(int32_t after, int32_t parent, const std::string& name) const;
    std::string attribute_of(int32_t element, std::string_view name) const;

    std::string doc_;
    std::string load_result_;
    std::string result_;
    std::unique_ptr<ElementIndex> index_;
    int32_t parent_ = 0;
    int32_t current_ = 0;
    int32_t child_ = 0;
    bool node_is_element_ = false;
    // The attributes of the element last asked about: a reply reader asks
    // for every field of one element in turn.
    mutable int32_t attributes_of_ = 0;
    mutable std::vector<std::pair<std::string_view, std::string_view>> attributes_;
};

}  // namespace corvane::xml
