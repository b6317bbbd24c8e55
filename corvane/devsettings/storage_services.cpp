/*
 * Picks the state picture of one service row; the type ids are compared first, so another
 * service's row stays unchanged whatever the device's flag says.
 */
#include "corvane/devsettings/storage_services.h"

namespace corvane::devsettings {

ServiceState ServiceStateFor(const StorageService& service, std::string_view device_type_id,
                             std::string_view device_is_open) {
    if (service.type_id != device_type_id) return ServiceState::kUnchanged;
    if (device_is_open == "1") return ServiceState::kOpened;
    if (device_is_open == "0") return ServiceState::kClosed;
    return ServiceState::kUnchanged;
}

}  // namespace corvane::devsettings
