/*
 * Turns reply files into records. The two table readers share one template, which loads the file
 * through LoadReplyAnswer, walks the `Remote` children and hands each one that still has a free
 * record to a callback that copies its attributes. The table's count is set only after the walk,
 * and a file refused at loading returns before the table is touched. Numbers go through
 * ParseDecimal32, so malformed text becomes a number and not an error. Storage services take a
 * path of their own and come back as a vector.
 */
#include "corvane/account/device_replies.h"

#include <algorithm>
#include <limits>

#include "corvane/account/reply_answer.h"
#include "corvane/xml/xml_reader.h"
#include "platform/base/protect.h"

namespace corvane::account {

namespace {

int32_t number(const xml::CXmlReader& reader, std::string_view name) {
    return ParseDecimal32(reader.GetChildAttribute(name));
}

// Loads `file` and calls `read` with the reader at each `Remote` child of
// the root while the table has room.
template <typename Table, typename Read>
ReplyReadResult read_remotes(const std::filesystem::path& file, Table& table, Read read) {
    ReplyReadResult result;
    xml::CXmlReader reader;
    if (!LoadReplyAnswer(reader, file, ReplyUse::kList)) return result;
    result.loaded = true;
    // LoadReplyAnswer leaves the reader before the root, so this step moves onto the root before
    // its children are searched.
    if (reader.FindElement()) {
        while (reader.FindChildElement("Remote")) {
            auto* record = table.at(result.records);
            // at() gives null once `records` reaches the capacity. The loop still runs on, so that
            // `dropped` counts the rest: 2003 elements for 2000 records end as records 2000 and
            // dropped 3.
            if (!record) {
                ++result.dropped;
                continue;
            }
            read(reader, *record);
            ++result.records;
        }
    }
    // Reached even when the list holds no `Remote`: the count then becomes 0, unlike the -1 of a
    // table that was never loaded.
    table.set_count(result.records);
    return result;
}

}  // namespace

int32_t ParseDecimal32(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // Takes one sign at most: "+-5" then meets no digit and gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops once the value passes 2147483648, long before int64_t could overflow. The bound is
        // one above the int32_t maximum so that "-2147483648" is still read exactly. "99999999999"
        // breaks off at 9999999999 and is clamped to 2147483647.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) break;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Table records are reused from one load to the next, so the fields read here are assigned even
// when the attribute is missing; otherwise a value of the device that held the record before would
// remain.
void ReadRemoteElement(const xml::CXmlReader& reader, RemoteListForm form, RemoteInfo& record) {
    record.RemoteType = number(reader, "RemoteType");
    record.RemoteID = reader.GetChildAttribute("RemoteID");
    record.DomainInfo = reader.GetChildAttribute("DomainInfo");
    record.ViewUser = reader.GetChildAttribute("ViewUser");
    record.ViewUserPwd = reader.GetChildAttribute("ViewUserPwd");
    // The local list keeps the view password protected; a value that does
    // not open is a password written in the clear.
    if (form == RemoteListForm::kLocal)
        record.ViewUserPwd = platform::protect::unprotect_hex(record.ViewUserPwd);
    record.RemoteName = reader.GetChildAttribute("RemoteName");
    record.TcpPort = number(reader, "TCPPort");
    record.UdpPort = number(reader, "UDPPort");
    record.ChannelCount = number(reader, form == RemoteListForm::kLocal ? "ChannelNum" : "DevNum");
    static constexpr std::string_view kChannelNames[kChannelNameCount] = {
        "ChannelName1", "ChannelName2", "ChannelName3", "ChannelName4"};
    for (int32_t c = 0; c < kChannelNameCount; ++c)
        record.ChannelName[c] = reader.GetChildAttribute(kChannelNames[c]);
    record.Mac = reader.GetChildAttribute("MAC");
    record.Domainname = reader.GetChildAttribute("Domainname");
    record.SN = reader.GetChildAttribute("SN");
    record.Online = number(reader, "Online");
    record.Group = number(reader, "Group");
    record.Server = reader.GetChildAttribute("server");
    record.StorageUrl = reader.GetChildAttribute("storageurl");
    record.StorageUser = reader.GetChildAttribute("storageusr");
    record.StoragePwd = reader.GetChildAttribute("storagepwd");
}

ReplyReadResult ReadRemoteList(const std::filesystem::path& file, RemoteListForm form,
                               DeviceTable& table) {
    return read_remotes(file, table, [form](const xml::CXmlReader& reader, RemoteInfo& record) {
        ReadRemoteElement(reader, form, record);
    });
}

ReplyReadResult ReadStorageStates(const std::filesystem::path& file, StorageStateTable& table) {
    // The fields stay text as the server wrote them; nothing is converted or checked here.
    return read_remotes(file, table, [](const xml::CXmlReader& reader, StorageStateRecord& record) {
        record.ID = reader.GetChildAttribute("ID");
        record.KVID = reader.GetChildAttribute("KVID");
        record.DevicesName = reader.GetChildAttribute("DevicesName");
        record.Storageserver = reader.GetChildAttribute("Storageserver");
        record.Storagetoken = reader.GetChildAttribute("Storagetoken");
        record.ServerTypeID = reader.GetChildAttribute("ServerTypeID");
        record.EffectTime = reader.GetChildAttribute("EffectTime");
        record.dotype = reader.GetChildAttribute("dotype");
        record.Longs = reader.GetChildAttribute("Longs");
        record.IsOpen = reader.GetChildAttribute("IsOpen");
    });
}

std::optional<std::vector<StorageService>> ReadStorageServices(const std::filesystem::path& file) {
    xml::CXmlReader reader;
    if (!LoadReplyAnswer(reader, file, ReplyUse::kList)) return std::nullopt;
    if (!reader.FindElement()) return std::nullopt;
    std::vector<StorageService> services;
    // The size is tested before the reader moves, so once 50 services are held the loop ends
    // without looking for another.
    while (static_cast<int32_t>(services.size()) < kMaxStorageServicesRead &&
           reader.FindChildElement("Services")) {
        services.push_back({reader.GetChildAttribute("ServerName"),
                            reader.GetChildAttribute("ServerTypeID"),
                            reader.GetChildAttribute("ServerDetials")});
    }
    return services;
}

}  // namespace corvane::account
