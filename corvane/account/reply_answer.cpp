#include "corvane/account/reply_answer.h"

#include <string>
#include <string_view>

#include "corvane/xml/xml_reader.h"

namespace corvane::account {

namespace {

constexpr std::string_view kAnswerRoot = "SPPacket";
constexpr std::string_view kAcceptedResult = "0";

std::string_view TrimmedBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// With the reader on the root: true unless the root has a child Result
// that is not "0". Leaves the reader on the root.
bool IsNoRefusal(xml::CXmlReader& reader) {
    if (!reader.IntoElement()) return false;
    bool accepted = true;
    if (reader.FindElement("Result"))
        accepted = TrimmedBlanks(reader.GetElementText()) == kAcceptedResult;
    reader.OutOfElement();
    return accepted;
}

}  // namespace

bool LoadReplyAnswer(xml::CXmlReader& reader, const std::filesystem::path& file, ReplyUse use) {
    if (file.empty() || !reader.LoadFile(file)) return false;
    reader.ResetPosition();
    if (!reader.FindElement(kAnswerRoot)) return false;
    if (use == ReplyUse::kList && !IsNoRefusal(reader)) return false;
    // Back to where a fresh load leaves it: the callers find the root
    // themselves.
    reader.ResetPosition();
    return true;
}

}  // namespace corvane::account
