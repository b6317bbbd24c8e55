/*
 * Loads a document into doc_, has build_index record where its elements lie, and answers
 * navigation and text queries from those records. Positions are record numbers, and 0 means "none"
 * for the current element and child but the document level for the parent. Records and cached
 * attributes refer to doc_ by offset or view, so a change of the text has to drop the cache and
 * rebuild the index. Text stays in the ANSI code page internally: names are converted on the way
 * in through name_key, results on the way out through ansi_to_utf8.
 */
#include "corvane/xml/xml_reader.h"

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "corvane/xml/xml_element_index.h"
#include "corvane/xml/xml_node_scan.h"
#include "corvane/xml/xml_text.h"
#include "platform/base/safe_files.h"

namespace corvane::xml {

namespace {

std::string error_text(int error) {
    std::string text = std::strerror(error);
    const size_t line_break = text.find_first_of("\r\n");
    if (line_break != std::string::npos) text.resize(line_break);
    return text;
}

// The encoding the XML declaration names ("" without one): the declaration
// is read as a document of its own.
std::string declared_encoding(std::string_view text) {
    const size_t lt = text.find('<');
    // Only the first '<' counts, so bytes before it, such as a byte order mark, do no harm, while
    // a document that opens with an element names no encoding.
    if (lt == std::string_view::npos || lt + 1 >= text.size() || text[lt + 1] != '?') return {};
    const size_t end = text.find("?>");
    if (end == std::string_view::npos || end < lt) return {};
    const std::string_view declaration = text.substr(lt, end + 2 - lt);
    const Node first = scan_node(declaration, 0);
    // For "<?>" the search above matches at offset 1 and leaves a 3-byte declaration; scan_node
    // reports that as unterminated, and no encoding results.
    if (first.kind != NodeKind::kProcessingInstruction) return {};
    const auto value = raw_attribute(declaration.substr(0, first.length), 2, "encoding");
    return value ? decode_entities(*value) : std::string();
}

}  // namespace

CXmlReader::CXmlReader() : index_(std::make_unique<ElementIndex>()) {}

// load_result_ stays empty on this path, so the result text holds only a parse error, if there is
// one.
CXmlReader::CXmlReader(std::string_view ansi_text) : CXmlReader() {
    doc_.assign(ansi_text);
    ParseText();
}

// Defined here because ElementIndex is incomplete in the header, and unique_ptr needs the full
// type to delete it.
CXmlReader::~CXmlReader() = default;

bool CXmlReader::LoadFile(const std::filesystem::path& path) {
    if (!ReadTextFile(path)) return false;
    return ParseText();
}

bool CXmlReader::ReadTextFile(const std::filesystem::path& path) {
    // The cached views point into doc_, so they are disowned before the text changes. 0 is never a
    // cached element, as attribute_of returns early for it.
    attributes_of_ = 0;
    doc_.clear();
    *index_ = ElementIndex();
    parent_ = current_ = child_ = 0;
    node_is_element_ = false;
    auto refuse = [&](std::string why) {
        load_result_ = std::move(why);
        result_ = load_result_;
        return false;
    };
    // A pipe or a device would never end; a reply is always a regular file.
    int error = 0;
    std::optional<std::string> read =
        platform::files::read_regular_file(path, static_cast<uint64_t>(kMaxDocumentBytes), &error);
    if (!read) return refuse(error_text(error));
    std::string text = std::move(*read);
    // Measured before conversion, so it reports the size of the file and not that of doc_.
    const std::string size_text = std::to_string(text.size()) + " bytes";
    if (!text.empty()) {
        const std::string encoding = declared_encoding(text);
        if (encoding.empty() || ::strncasecmp(encoding.c_str(), "UTF-8", 5) == 0)
            text = utf8_to_ansi(text);
    }
    doc_ = std::move(text);
    load_result_ = size_text;
    result_ = load_result_;
    return true;
}

bool CXmlReader::ParseText() {
    attributes_of_ = 0;
    parent_ = current_ = child_ = 0;
    node_is_element_ = false;
    const ParseOutcome outcome = build_index(doc_, *index_);
    // Starts again from the load text, so repeated calls do not pile up errors. The outcome reads
    // like "120 bytes, " followed by the error.
    result_ = load_result_;
    if (!outcome.error.empty()) {
        if (!result_.empty()) result_ += ", ";
        result_ += outcome.error;
    }
    return outcome.well_formed;
}

// parent_ is kept, so the search restarts within the level reached by IntoElement, not at the
// root.
void CXmlReader::ResetPosition() {
    current_ = child_ = 0;
    node_is_element_ = false;
}

int32_t CXmlReader::find_sibling(int32_t after, int32_t parent, const std::string& name) const {
    const ElementIndex& index = *index_;
    // Callers make sure the index is not empty. With `after` and `parent` both 0 this reads record
    // 0, whose first child is the top-level element; a next of 0 ends the chain.
    int32_t i = after != 0 ? index[after].next : index[parent].first_child;
    for (; i != 0; i = index[i].next) {
        if (name.empty()) return i;
        const ElementRecord& r = index[i];
        const std::string_view tag(doc_.data() + r.start, r.start_tag_length());
        if (tag_name(tag, 1) == name) return i;
    }
    return 0;
}

bool CXmlReader::FindElement(std::string_view name) {
    if (index_->empty()) return false;
    const int32_t found = find_sibling(current_, parent_, name_key(name));
    if (found == 0) return false;
    current_ = found;
    parent_ = (*index_)[found].parent;
    child_ = 0;
    node_is_element_ = true;
    return true;
}

bool CXmlReader::FindChildElement(std::string_view name) {
    if (index_->empty()) return false;
    // If this finds an element but the child search below fails, the call returns false with the
    // current element already moved.
    if (current_ == 0 && !FindElement()) return false;
    const int32_t found = find_sibling(child_, current_, name_key(name));
    if (found == 0) return false;
    child_ = found;
    current_ = (*index_)[found].parent;
    parent_ = (*index_)[current_].parent;
    node_is_element_ = true;
    return true;
}

// With no current child, current_ becomes 0 and the next FindElement starts at the first child of
// the element entered. After a FindChildElement, current_ is that child and FindElement goes on
// behind it.
bool CXmlReader::IntoElement() {
    if (current_ == 0 || !node_is_element_) return false;
    parent_ = current_;
    current_ = child_;
    child_ = 0;
    return true;
}

bool CXmlReader::OutOfElement() {
    if (parent_ == 0) return false;
    // Keeping the element just left as the child lets FindChildElement continue with its next
    // sibling.
    child_ = current_;
    current_ = parent_;
    parent_ = (*index_)[parent_].parent;
    node_is_element_ = true;
    return true;
}

std::string CXmlReader::GetElementText() const {
    if (current_ == 0 || !node_is_element_) return {};
    const ElementRecord& r = (*index_)[current_];
    if (r.first_child != 0 || r.end_tag_length() == 0) return {};
    // For "<a>hi</a>" at offset 10, with tags of 3 and 4 bytes and a length of 9, begin is 13 and
    // end is 10 + 9 - 4 = 15.
    const size_t begin = static_cast<size_t>(r.start) + r.start_tag_length();
    const size_t end =
        static_cast<size_t>(r.start) + static_cast<size_t>(r.length) - r.end_tag_length();
    const std::string_view content(doc_.data() + begin, end - begin);
    if (content.find('<') == std::string_view::npos) return ansi_to_utf8(decode_entities(content));
    std::string text;
    const std::string_view doc(doc_);
    for (size_t pos = begin; pos < end;) {
        // Cutting the view at the end keeps offsets relative to the whole document while stopping
        // the scan before the end tag.
        const Node n = scan_node(doc.substr(0, end), pos);
        if (n.kind == NodeKind::kEnd) break;
        // Entities are decoded in text nodes only; CDATA is taken literally, and blank runs
        // between markup, comments and instructions add nothing.
        if (n.kind == NodeKind::kText) text += decode_entities(doc.substr(n.start, n.length));
        if (n.kind == NodeKind::kCData) text += node_inside(doc, n);
        pos = n.start + n.length;
    }
    return ansi_to_utf8(text);
}

std::string CXmlReader::attribute_of(int32_t element, std::string_view name) const {
    if (element == 0 || index_->empty()) return {};
    const std::string key = name_key(name);
    if (key.empty()) return {};
    // Filling the cache stores raw views and copies no text; each value is decoded only when asked
    // for. This const method writes members, so even readers on two threads would collide.
    if (attributes_of_ != element) {
        attributes_.clear();
        const ElementRecord& r = (*index_)[element];
        const std::string_view tag(doc_.data() + r.start, r.start_tag_length());
        for_each_attribute(tag, 1, [this](std::string_view name, std::string_view value) {
            attributes_.emplace_back(name, value);
            return true;
        });
        attributes_of_ = element;
    }
    for (const auto& [attribute, value] : attributes_) {
        // The list keeps document order, so the first of several attributes with the same name is
        // returned.
        if (attribute == key) return ansi_to_utf8(decode_entities(value));
    }
    return {};
}

std::string CXmlReader::GetAttribute(std::string_view name) const {
    return node_is_element_ ? attribute_of(current_, name) : std::string();
}

std::string CXmlReader::GetChildAttribute(std::string_view name) const {
    return attribute_of(child_, name);
}

std::string CXmlReader::GetResultText() const {
    return ansi_to_utf8(result_);
}

}  // namespace corvane::xml
