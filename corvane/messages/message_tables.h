// The process-wide tables the message viewers fill from one page file at a
// time. A page fills a table from its first entry; entries beyond the
// page's count keep older contents and are not listed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::messages {

// Entries a table holds (and a page lists at most).
inline constexpr int32_t kMessageTableSize = 200;

struct AlarmMsgEntry {
    std::string sender;        // KVID: the device's platform identifier
    std::string message_type;  // MsgType: "0" to "5"
    std::string title;         // MsgTitle
    std::string content;       // MsgContent
    std::string time;          // SendTime
};

struct SysMsgEntry {
    std::string title;    // Title
    std::string content;  // Content
    std::string time;     // SendTime
    std::string other;    // Others
};

extern std::array<AlarmMsgEntry, kMessageTableSize> g_alarmMsgs;
extern std::array<SysMsgEntry, kMessageTableSize> g_sysMsgs;

// What a page file held: its TotalNum (when present and a number) and how
// many MsgGroup entries went into the table.
struct PageRead {
    std::optional<int64_t> total;
    int32_t entries = 0;
};

// Reads the page file into g_alarmMsgs / g_sysMsgs; nothing when the file
// cannot be read, is not well-formed or is no page (another document, a
// refusal: account/reply_answer.h); the table is then untouched.
std::optional<PageRead> ReadAlarmPage(const std::filesystem::path& file);
std::optional<PageRead> ReadSystemPage(const std::filesystem::path& file);

}  // namespace corvane::messages
