#include "corvane/account/reply_result.h"

#include "corvane/xml/xml_reader.h"

namespace corvane::account {

namespace {

// Positions `reader` on the root's child `element`.
bool find_root_child(xml::CXmlReader& reader, const std::filesystem::path& file,
                     std::string_view element) {
    if (!reader.LoadFile(file)) return false;
    reader.ResetPosition();
    return reader.FindElement() && reader.IntoElement() && reader.FindElement(element);
}

}  // namespace

std::optional<std::string> ReadReplyResult(const std::filesystem::path& file,
                                           std::string_view element) {
    xml::CXmlReader reader;
    if (!find_root_child(reader, file, element)) return std::nullopt;
    return reader.GetElementText();
}

std::optional<std::string> ReadReplyChildAttribute(const std::filesystem::path& file,
                                                   std::string_view element,
                                                   std::string_view attribute) {
    xml::CXmlReader reader;
    if (!find_root_child(reader, file, element)) return std::nullopt;
    return reader.GetAttribute(attribute);
}

}  // namespace corvane::account
