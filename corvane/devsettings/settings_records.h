// The settings records the pages send, in their wire form (little-endian,
// fixed layout, texts NUL-terminated in fixed fields, the rest zero), through
// the shared record codecs.
//
// A text that does not fit its field, or that holds CR, LF or NUL, is
// refused: the encoder gives nothing and nothing is sent. The time record's
// two names are cut to their field instead (a time-server name may be long).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/automation/automation.h"

namespace corvane::devsettings {

using platform::automation::Bytes;

inline constexpr size_t kNetInfoBytes = 86;
inline constexpr size_t kTimeInfoBytes = 124;
inline constexpr size_t kInitSetBytes = 4;
// Text fields: bytes of text before the NUL.
inline constexpr size_t kAddressTextMax = 15;
inline constexpr size_t kTimeNameTextMax = 47;

// The five address fields of the network record, in wire order.
enum NetAddress : size_t { kIp, kNetMask, kGateway, kMainDns, kSecondDns, kNetAddressCount };

struct NetSettings {
    uint16_t ip_type = 0;   // 0 fixed, 1 DHCP
    uint16_t dns_type = 0;  // 0 by hand, 1 from DHCP
    std::array<std::string, kNetAddressCount> addresses;
    uint16_t http_port = 0;
    bool operator==(const NetSettings&) const = default;
};

struct DeviceDateTime {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    bool operator==(const DeviceDateTime&) const = default;
};

// timeMode values.
inline constexpr int32_t kTimeModeByHand = 2;
inline constexpr int32_t kTimeModeServer = 4;

struct TimeSettings {
    DeviceDateTime now;
    int32_t mode = kTimeModeByHand;
    int32_t area = 0;
    DeviceDateTime set;
    std::string server;
    int32_t interval = 1;
    std::string gmt;
    bool operator==(const TimeSettings&) const = default;
};

// Initialisation values.
inline constexpr int32_t kInitRestart = 0;
inline constexpr int32_t kInitFactoryReset = 1;

std::optional<Bytes> EncodeNetInfo(const NetSettings& settings);
std::optional<NetSettings> DecodeNetInfo(std::span<const uint8_t> bytes);
std::optional<Bytes> EncodeTimeInfo(const TimeSettings& settings);
std::optional<TimeSettings> DecodeTimeInfo(std::span<const uint8_t> bytes);
Bytes EncodeInitSet(int32_t value);
std::optional<int32_t> DecodeInitSet(std::span<const uint8_t> bytes);

}  // namespace corvane::devsettings
