/*
 * Reads single values out of a reply: the text or an attribute of one child of the root. Both go
 * through find_root_child, so a missing file, a foreign document and an absent child all end as
 * nothing. The numeric form builds on the text form and is stricter than ParseDecimal32 alone.
 */
#include "corvane/account/reply_result.h"

#include <cctype>
#include <utility>

#include "corvane/account/device_replies.h"
#include "corvane/account/reply_answer.h"
#include "corvane/xml/xml_reader.h"

namespace corvane::account {

namespace {

// Positions `reader` on the root's child `element`.
bool find_root_child(xml::CXmlReader& reader, const std::filesystem::path& file,
                     std::string_view element) {
    if (!LoadReplyAnswer(reader, file, ReplyUse::kResult)) return false;
    // The order matters: onto the root, into it, then to the child, stopping at the first step
    // that fails.
    return reader.FindElement() && reader.IntoElement() && reader.FindElement(element);
}

}  // namespace

std::optional<std::string> ReadReplyResult(const std::filesystem::path& file,
                                           std::string_view element) {
    xml::CXmlReader reader;
    if (!find_root_child(reader, file, element)) return std::nullopt;
    return reader.GetElementText();
}

std::optional<int32_t> ReadReplyResultNumber(const std::filesystem::path& file) {
    std::optional<std::string> read = ReadReplyResult(file);
    if (!read) return std::nullopt;
    std::string text = std::move(*read);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && text[i] == '-') ++i;
    // Refuses empty text, blanks alone and a lone '-', which the digit loop would let pass.
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
        // "12a" is refused here, where ParseDecimal32 would give 12; so is "+5", as only '-' is
        // taken as a sign.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    // Too many digits are no error: the value is held at the int32_t limit.
    return ParseDecimal32(text);
}

std::optional<std::string> ReadReplyChildAttribute(const std::filesystem::path& file,
                                                   std::string_view element,
                                                   std::string_view attribute) {
    xml::CXmlReader reader;
    if (!find_root_child(reader, file, element)) return std::nullopt;
    return reader.GetAttribute(attribute);
}

}  // namespace corvane::account
