// The device's base information as the facade gives it: "#" and eleven
// fields, each after a "#": platform identifier, platform version, user
// text, serial number, MAC address, device name, firmware version, device
// type, channel count, storage size, free storage.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace corvane::devsettings {

enum BaseInfoField : size_t {
    kPlatformId,
    kPlatformVersion,
    kUserText,
    kSerial,
    kMac,
    kDeviceName,
    kFirmware,
    kDeviceType,
    kChannels,
    kStorageSize,
    kFreeStorage,
    kBaseInfoFieldCount,
};

using BaseInfoFields = std::array<std::string, kBaseInfoFieldCount>;

// What the facade answers while the device is not ready.
inline constexpr std::string_view kBaseInfoNotReady = "1";
inline constexpr int kMaxShownChannels = 32;
inline constexpr long kMaxShownStorage = 32767;
inline constexpr size_t kMinPlatformIdChars = 6;

// The eleven fields: each runs from after its "#" to the next one, the last
// to the end; missing fields are empty (an empty reply gives eleven).
BaseInfoFields SplitBaseInfo(std::string_view reply);

// What each row shows: the device's own texts (as UTF-8; a GBK name shows
// as its characters), "IPC" or "Dvr" for the type, and an empty text for a
// number out of range or a platform identifier under six characters.
BaseInfoFields ShownBaseInfo(const BaseInfoFields& fields);

}  // namespace corvane::devsettings
