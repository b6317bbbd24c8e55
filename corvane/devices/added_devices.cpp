/*
 * Passes added devices between threads through one locked list; g_activatedDevices is the shared
 * instance.
 */
#include "corvane/devices/added_devices.h"

#include <utility>

namespace corvane::devices {

AddedDevicesQueue g_activatedDevices;

void AddedDevicesQueue::Append(AddedDevice device) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(device));
}

std::vector<AddedDevice> AddedDevicesQueue::TakeAll() {
    std::lock_guard lock(mutex_);
    // Swapping in an empty list under the lock hands each entry out once.
    return std::exchange(entries_, {});
}

bool AddedDevicesQueue::empty() const {
    std::lock_guard lock(mutex_);
    return entries_.empty();
}

}  // namespace corvane::devices
