#include "corvane/messages/message_tables.h"

#include <charconv>
#include <functional>
#include <system_error>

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
    if (file.empty() || !reader.LoadFile(file)) return std::nullopt;
    PageRead read;
    reader.ResetPosition();
    if (!reader.FindElement()) return std::nullopt;
    // Looking into the root moves the reader's parent there; a second reader
    // walks the messages from the root's start.
    if (reader.IntoElement() && reader.FindElement("TotalNum")) {
        read.total = DecimalOf(reader.GetElementText());
    }
    xml::CXmlReader groups;
    if (!groups.LoadFile(file)) return std::nullopt;
    groups.ResetPosition();
    groups.FindElement();
    while (read.entries < kMessageTableSize && groups.FindChildElement("MsgGroup")) {
        fill(groups, read.entries);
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
