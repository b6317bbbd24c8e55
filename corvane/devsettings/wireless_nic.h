// The device's wireless settings as the camera network library takes them
// (`CtpWirelessNicInfo`, 248 bytes), and the networks a device reports for
// "iwlist": one line per network, seven fields separated by ",":
//   name, (unused), secured, authentication bits (1 WPA, 2 WPA2; 0 on a
//   secured network is WEP), cipher bits (1 TKIP, 2 AES), pre-shared-key bit
//   (1 PSK), signal strength 0..100.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zandor/zandor_config.h"

namespace corvane::devsettings {

inline constexpr size_t kWirelessNicBytes = 248;
static_assert(sizeof(CtpWirelessNicInfo) == kWirelessNicBytes);
// A network name keeps at most this many characters.
inline constexpr size_t kMaxWifiNameChars = 67;
// What the record's text fields take from the page (their size less one).
inline constexpr size_t kMaxSsidChars = 47;
inline constexpr size_t kMaxWifiKeyChars = 47;

// The record with the fields the page fills; the others stay as they came.
struct WirelessNicSettings {
    int32_t enable = 0;
    std::string interface_name;
    std::string ssid;
    std::string authmode;
    std::string encryptype;
    std::string key;
    int32_t dhcpen = 0;
    std::string svrip;
    std::string netmask;
    std::string gateway;
    std::string mac;
};

// The 248 bytes in field order (little-endian numbers, NUL-padded texts cut
// to their field less one byte).
std::array<uint8_t, kWirelessNicBytes> EncodeWirelessNic(const WirelessNicSettings& s);
// The same as the library's C record.
CtpWirelessNicInfo ToCtpWirelessNic(const WirelessNicSettings& s);

struct WifiNetwork {
    std::string name;
    int32_t unused = 0;
    int32_t secured = 0;
    int32_t auth_bits = 0;
    int32_t cipher_bits = 0;
    int32_t psk_bits = 0;
    int32_t signal = 0;
};

// The networks of a reply body: lines end with CR LF (a last line without
// one counts once); a line without all seven fields is skipped.
std::vector<WifiNetwork> ParseWifiLines(std::string_view body);

// The security texts the record takes for a network.
struct WifiSecurity {
    std::string authmode;
    std::string encryptype;
    bool needs_key = false;
};
WifiSecurity SecurityOf(const WifiNetwork& network);

// The signal icon's picture number: 350 below 10, 351..354 for each step of
// 20, 349 from 90 on.
int32_t SignalIconId(int32_t strength);

// True when a typed value may go into a device command: no CR, LF or NUL.
bool SafeDeviceText(std::string_view text);

// The record the apply sends for `network` (or with no network chosen) and
// the typed key; `base` keeps the fields the page does not fill.
WirelessNicSettings WirelessSettingsFor(const WirelessNicSettings& base,
                                        const std::optional<WifiNetwork>& network,
                                        std::string_view shown_name, std::string_view key);

}  // namespace corvane::devsettings
