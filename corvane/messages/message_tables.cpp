#include "corvane/messages/message_tables.h"

#include <charconv>
#include <functional>
#include <system_error>

#include "corvane/account/reply_answer.h"
#include "corvane/xml/xml_reader.h"

namespace corvane::messages {

std::array<AlarmMsgEntry, kMessageTableSize> g_alarmMsgs;
std::array<SysMsgEntry, kMessageTableSize> g_sysMsgs;

namespace {

std::optional<int64_t> DecimalOf(const std::string& text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Opens the page, reads TotalNum, then hands each MsgGroup (at most a
// table's worth) to `fill` with its index.
std::optional<PageRead> ReadPage(const std::filesystem::path& file,
                                 const std::function<void(xml::CXmlReader&, int32_t)>& fill) {
    xml::CXmlReader reader;
    if (!account::LoadReplyAnswer(reader, file, account::ReplyUse::kList)) return std::nullopt;
    PageRead read;
    if (!reader.FindElement()) return std::nullopt;
    if (reader.IntoElement() && reader.FindElement("TotalNum")) {
        read.total = DecimalOf(reader.GetElementText());
    }
    // Back on the root (one load: the messages are those of the same file
    // as the total, even when a newer page replaces it meanwhile).
    reader.OutOfElement();
    reader.ResetPosition();
    reader.FindElement();
    while (read.entries < kMessageTableSize && reader.FindChildElement("MsgGroup")) {
        fill(reader, read.entries);
        ++read.entries;
    }
    return read;
}

}  // namespace

std::optional<PageRead> ReadAlarmPage(const std::filesystem::path& file) {
    return ReadPage(file, [](xml::CXmlReader& reader, int32_t i) {
        AlarmMsgEntry& e = g_alarmMsgs[static_cast<size_t>(i)];
        e.title = reader.GetChildAttribute("MsgTitle");
        e.sender = reader.GetChildAttribute("KVID");
        e.message_type = reader.GetChildAttribute("MsgType");
        e.content = reader.GetChildAttribute("MsgContent");
        e.time = reader.GetChildAttribute("SendTime");
    });
}

std::optional<PageRead> ReadSystemPage(const std::filesystem::path& file) {
    return ReadPage(file, [](xml::CXmlReader& reader, int32_t i) {
        SysMsgEntry& e = g_sysMsgs[static_cast<size_t>(i)];
        e.title = reader.GetChildAttribute("Title");
        e.content = reader.GetChildAttribute("Content");
        e.time = reader.GetChildAttribute("SendTime");
        e.other = reader.GetChildAttribute("Others");
    });
}

}  // namespace corvane::messages
