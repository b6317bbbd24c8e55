// The cloud storage services the account server offers, as the sign-in (or
// an asking again) stored them in ".\PlatServices.xsf": the root's
// `Services` children with the attributes ServerName, ServerTypeID and
// ServerDetials (read by account/device_replies.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "corvane/account/device_replies.h"

namespace corvane::devsettings {

inline constexpr std::string_view kPlatServicesFile = ".\\PlatServices.xsf";
// At most this many services are read, and this many rows shown.
using account::kMaxStorageServicesRead;
inline constexpr int32_t kStorageServiceRows = 3;

using account::ReadStorageServices;
using account::StorageService;

// The picture a row's state button shows for the device: opened when the
// service is the device's and the device's IsOpen is "1"; closed for "0";
// nothing (unchanged) otherwise.
enum class ServiceState : uint8_t { kUnchanged = 0, kOpened, kClosed };
ServiceState ServiceStateFor(const StorageService& service, std::string_view device_type_id,
                             std::string_view device_is_open);

}  // namespace corvane::devsettings
