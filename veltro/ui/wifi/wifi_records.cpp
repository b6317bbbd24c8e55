/*
 * Turns the device's Wi-Fi bytes into records and back, and picks what the dialog shows or
 * connects with. Numbers go through the little-endian helpers and text is copied as fixed 32-byte
 * fields, so the layout doesn't depend on the host's byte order or struct padding. The functions
 * share no state and can be called in any order.
 */
#include "veltro/ui/wifi/wifi_records.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byte_order.h"

namespace veltro {

namespace {
constexpr size_t kLinkPrefixMin = 9;
constexpr std::string_view kLanPrefix = "Local";
}  // namespace

std::array<uint8_t, kWifiSettingBytes> EncodeWifiSetting(const _tagWifiSetting& setting) {
    std::array<uint8_t, kWifiSettingBytes> out{};
    std::memcpy(&out[0], setting.ssid, kWifiTextBytes);
    std::memcpy(&out[32], setting.key, kWifiTextBytes);
    platform::store_le32(&out[64], setting.security);
    return out;
}

_tagWifiSetting DecodeWifiSetting(std::span<const uint8_t, kWifiSettingBytes> bytes) {
    _tagWifiSetting s{};
    std::memcpy(s.ssid, &bytes[0], kWifiTextBytes);
    std::memcpy(s.key, &bytes[32], kWifiTextBytes);
    s.security = platform::load_le32(&bytes[64]);
    return s;
}

std::vector<AccessPoint> ParseAccessPoints(std::span<const uint8_t> bytes) {
    std::vector<AccessPoint> out;
    if (bytes.size() < 4) return out;
    const auto count = static_cast<int32_t>(platform::load_le32(bytes.data()));
    if (count <= 0) return out;
    const size_t held = std::min(bytes.size(), kApListBytes) - 4;
    // The count comes from the device, so the bytes present limit it: a count of 10 in a 100-byte
    // answer leaves 96 bytes after the count and gives 2 entries. A full 1024-byte buffer gives at
    // most 25.
    const size_t n =
        std::min({static_cast<size_t>(count), held / kApEntryBytes, kApListMaxEntries});
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = bytes.data() + 4 + i * kApEntryBytes;
        const auto* name = reinterpret_cast<const char*>(e);
        AccessPoint ap;
        ap.name.assign(name, strnlen(name, kWifiTextBytes));
        ap.security = platform::load_le32(e + 32);
        ap.signal = platform::load_le32(e + 36);
        out.push_back(std::move(ap));
    }
    return out;
}

std::string_view SecurityName(uint32_t security) {
    static constexpr std::string_view kNames[] = {"",        "None",      "Wep",     "WPA-TKIP",
                                                  "WPA-AES", "WPA2-TKIP", "WPA2-AES"};
    return security < std::size(kNames) ? kNames[security] : std::string_view();
}

int SignalIconId(uint32_t signal) {
    if (signal <= 9) return 204;
    if (signal <= 29) return 205;
    if (signal <= 49) return 206;
    if (signal <= 69) return 207;
    if (signal <= 89) return 208;
    return 209;
}

WifiLinkChoice ChooseWifiLinkType(std::string_view device_id) {
    // The prefix match is case-sensitive: "Local1234" has 9 characters and gives "1234" over LAN,
    // while "Local123" has 8 and stays whole.
    if (device_id.size() >= kLinkPrefixMin && device_id.substr(0, kLanPrefix.size()) == kLanPrefix)
        return {std::string(device_id.substr(kLanPrefix.size())), KVP2P_LINK_TYPE_LAN};
    return {std::string(device_id), KVP2P_LINK_TYPE_UDP_OR_TCP};
}

void PutWifiText(char (&field)[kWifiTextBytes], std::string_view text) {
    // Clearing first keeps the tail of a longer earlier text out of the field. A text of 32 bytes
    // or more leaves no NUL, so readers must bound their scan as WifiText does.
    std::memset(field, 0, kWifiTextBytes);
    std::memcpy(field, text.data(), std::min(text.size(), kWifiTextBytes));
}

std::string WifiText(const char (&field)[kWifiTextBytes]) {
    return std::string(field, strnlen(field, kWifiTextBytes));
}

}  // namespace veltro
