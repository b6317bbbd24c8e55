#include "corvane/devsettings/storage_services.h"

#include "corvane/account/reply_answer.h"
#include "corvane/xml/xml_reader.h"

namespace corvane::devsettings {

std::optional<std::vector<StorageService>> ReadStorageServices(const std::filesystem::path& file) {
    xml::CXmlReader reader;
    if (!account::LoadReplyAnswer(reader, file, account::ReplyUse::kList)) return std::nullopt;
    if (!reader.FindElement()) return std::nullopt;
    std::vector<StorageService> services;
    while (static_cast<int32_t>(services.size()) < kMaxStorageServicesRead &&
           reader.FindChildElement("Services")) {
        services.push_back({reader.GetChildAttribute("ServerName"),
                            reader.GetChildAttribute("ServerTypeID"),
                            reader.GetChildAttribute("ServerDetials")});
    }
    return services;
}

ServiceState ServiceStateFor(const StorageService& service, std::string_view device_type_id,
                             std::string_view device_is_open) {
    if (service.type_id != device_type_id) return ServiceState::kUnchanged;
    if (device_is_open == "1") return ServiceState::kOpened;
    if (device_is_open == "0") return ServiceState::kClosed;
    return ServiceState::kUnchanged;
}

}  // namespace corvane::devsettings
