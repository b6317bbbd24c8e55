/*
 * Takes the number out of a reply's `Result` element, accepting only an optional minus and decimal
 * digits between outer white space.
 */
#include "corvane/devices/reply_result.h"

#include <cctype>
#include <string>

#include "corvane/account/device_replies.h"
#include "corvane/xml/xml_reader.h"

namespace corvane::devices {

std::optional<int32_t> ReadReplyResult(const std::filesystem::path& file) {
    xml::CXmlReader reader;
    if (!reader.LoadFile(file) || !reader.FindElement() || !reader.IntoElement() ||
        !reader.FindElement("Result"))
        return std::nullopt;
    std::string text = reader.GetElementText();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && text[i] == '-') ++i;
    // Refuses empty or blank text and a lone "-".
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    // Only trailing white space was cut; leading blanks were stepped over and are still in `text`
    // here.
    return account::ParseDecimal32(text);
}

}  // namespace corvane::devices
