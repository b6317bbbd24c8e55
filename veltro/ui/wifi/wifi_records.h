// The Wi-Fi dialog's records as explicit little-endian codecs: the device's
// Wi-Fi setting (`_tagWifiSetting`, 68 bytes) and the access-point list
// (a 32-bit count, then 40-byte entries {name char[32], security u32,
// signal u32}) in a buffer of at most 1024 bytes; and what the dialog shows
// of them (security names, signal icons, the link type of its own link).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvex/kvp2p.h"

namespace veltro {

inline constexpr size_t kWifiSettingBytes = 68;
inline constexpr size_t kWifiTextBytes = 32;
// The list buffer the dialog hands the link library.
inline constexpr size_t kApListBytes = 1024;
inline constexpr size_t kApEntryBytes = 40;
inline constexpr size_t kApListMaxEntries = (kApListBytes - 4) / kApEntryBytes;

std::array<uint8_t, kWifiSettingBytes> EncodeWifiSetting(const _tagWifiSetting& setting);
_tagWifiSetting DecodeWifiSetting(std::span<const uint8_t, kWifiSettingBytes> bytes);

struct AccessPoint {
    std::string name;  // the device's bytes, at most 32 (a name that fills its field has no NUL)
    uint32_t security = 0;
    uint32_t signal = 0;
};

// The access points of a list answer of `bytes.size()` received bytes: the
// count is bounded by the entries the bytes hold in full and by the list's
// room; a negative count gives none.
std::vector<AccessPoint> ParseAccessPoints(std::span<const uint8_t> bytes);

// 1 "None", 2 "Wep", 3 "WPA-TKIP", 4 "WPA-AES", 5 "WPA2-TKIP", 6 "WPA2-AES";
// empty for 0 and any other type.
std::string_view SecurityName(uint32_t security);

// Resource numbers of the signal icons: 204 up to 9, 205 to 29, 206 to 49,
// 207 to 69, 208 to 89, 209 above.
inline constexpr int kSignalIconFirst = 204;
inline constexpr int kSignalIconLast = 209;
int SignalIconId(uint32_t signal);

// The dialog's own link: "Local" + serial on an identifier longer than 8
// characters -> LAN (0) with the serial; anything else unchanged with type 1.
struct WifiLinkChoice {
    std::string serial;
    int32_t link_type = KVP2P_LINK_TYPE_UDP_OR_TCP;
    friend bool operator==(const WifiLinkChoice&, const WifiLinkChoice&) = default;
};
WifiLinkChoice ChooseWifiLinkType(std::string_view device_id);

// Copies at most 32 bytes of `text` into a text field, NUL-padded.
void PutWifiText(char (&field)[kWifiTextBytes], std::string_view text);
// A text field's bytes up to its first NUL or its end.
std::string WifiText(const char (&field)[kWifiTextBytes]);

}  // namespace veltro
