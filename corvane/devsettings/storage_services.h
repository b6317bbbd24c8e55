// The cloud storage services the account server offers, as the login stored
// them in ".\PlatServices.xsf": the root's `Services` children with the
// attributes ServerName, ServerTypeID and ServerDetials.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::devsettings {

inline constexpr std::string_view kPlatServicesFile = ".\\PlatServices.xsf";
// At most this many services are read, and this many rows shown.
inline constexpr int32_t kMaxStorageServicesRead = 50;
inline constexpr int32_t kStorageServiceRows = 3;

struct StorageService {
    std::string name;     // ServerName
    std::string type_id;  // ServerTypeID
    std::string details;  // ServerDetials
};

// The services in document order, at most 50; nothing when the file is
// missing, does not parse or is no list of the server (account/reply_answer.h).
std::optional<std::vector<StorageService>> ReadStorageServices(const std::filesystem::path& file);

// The picture a row's state button shows for the device: opened when the
// service is the device's and the device's IsOpen is "1"; closed for "0";
// nothing (unchanged) otherwise.
enum class ServiceState : uint8_t { kUnchanged = 0, kOpened, kClosed };
ServiceState ServiceStateFor(const StorageService& service, std::string_view device_type_id,
                             std::string_view device_is_open);

}  // namespace corvane::devsettings
