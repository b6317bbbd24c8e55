// The devices the system settings page has just added to the account, on
// their way into the device list.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace corvane::devices {

struct AddedDevice {
    std::string name;
    std::string sn;
    std::string user;
    std::string password;
    std::string address;  // on the local network
};

// Filled by the settings page, emptied by the device list. Any thread.
class AddedDevicesQueue {
public:
    void Append(AddedDevice device);
    // Takes every entry out (in order).
    std::vector<AddedDevice> TakeAll();
    bool empty() const;

private:
    mutable std::mutex mutex_;
    std::vector<AddedDevice> entries_;
};

extern AddedDevicesQueue g_activatedDevices;

}  // namespace corvane::devices
