// The reply files that fill the device tables: the device lists
// (".\rduan.xsf" from the account server, ".\unrduan.xsf" written from the
// LAN search; one `Remote` element per device under the root) and the
// storage states (".\OpenState.xsf"; one `Remote` per device with the ten
// fields of `StorageStateRecord`); and the sign-in's other storage reply, the
// storage services the server offers (".\PlatServices.xsf").
//
// A reader fills the table from record 0 in file order and stops at the
// table's end; what did not fit is counted, never written. A file that is
// missing, does not parse or is no list (another document, a refusal:
// reply_answer.h) leaves the table and its count as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/account/device_tables.h"

namespace corvane::xml {
class CXmlReader;
}

namespace corvane::account {

enum class RemoteListForm {
    kNone = 0,
    kAccount,  // rduan.xsf: channel count in DevNum
    kLocal,    // unrduan.xsf: channel count in ChannelNum, ViewUserPwd protected
};

struct ReplyReadResult {
    bool loaded = false;  // the file was there, parsed and is a list
    int32_t records = 0;  // records filled (the table's count)
    int32_t dropped = 0;  // elements past the table's end
};

// Sets every field that the list form carries from the current child element
// of `reader` (a `Remote`): a missing attribute gives an empty text or 0.
// Other fields (Kind, State, thumbnail, ...) are left as they are.
void ReadRemoteElement(const xml::CXmlReader& reader, RemoteListForm form, RemoteInfo& record);

ReplyReadResult ReadRemoteList(const std::filesystem::path& file, RemoteListForm form,
                               DeviceTable& table);
ReplyReadResult ReadStorageStates(const std::filesystem::path& file, StorageStateTable& table);

// At most this many storage services are read.
inline constexpr int32_t kMaxStorageServicesRead = 50;

struct StorageService {
    std::string name;     // ServerName
    std::string type_id;  // ServerTypeID
    std::string details;  // ServerDetials
};

// The root's `Services` children in document order, at most 50; nothing
// when the file is missing, does not parse or is no list of the server. An
// answer that names no service is an empty list.
std::optional<std::vector<StorageService>> ReadStorageServices(const std::filesystem::path& file);

// Decimal text to a number as the reply readers convert it: leading blanks,
// a sign and digits; whatever follows is ignored; no digits give 0; a value
// beyond 32 bits is held at the nearest limit.
int32_t ParseDecimal32(std::string_view text);

}  // namespace corvane::account
