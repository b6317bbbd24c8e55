/*
 * Turns what a device reports about its networks into the settings sent back to it. ParseWifiLines
 * reads the reply into networks, SecurityOf maps a network's bits to the record's security texts,
 * and WirelessSettingsFor lays the choice and the key over the current settings. EncodeWirelessNic
 * and ToCtpWirelessNic give such a record as bytes or as a C struct. The functions keep no state
 * between calls.
 */
#include "corvane/devsettings/wireless_nic.h"

#include <algorithm>
#include <cstring>

#include "common/devtext/ctp_scan.h"
#include "platform/base/byte_order.h"

namespace corvane::devsettings {
namespace {

// Writes no ending NUL: the field must already be zeroed, and at least its last byte stays so. A
// field size of 0 would wrap the subtraction, so it must be 1 or more.
void PutText(uint8_t* field, size_t field_bytes, std::string_view text) {
    const size_t n = std::min(text.size(), field_bytes - 1);
    std::memcpy(field, text.data(), n);
}

template <size_t N>
void PutChars(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

std::string Cut(std::string_view text, size_t max_chars) {
    return std::string(text.substr(0, std::min(text.size(), max_chars)));
}

}  // namespace

std::array<uint8_t, kWirelessNicBytes> EncodeWirelessNic(const WirelessNicSettings& s) {
    // Zeroed here because PutText relies on it. Each text offset below is the previous offset plus
    // the previous field's size, as in 4 + 16 = 20; the last field ends at 216 + 32 = 248.
    std::array<uint8_t, kWirelessNicBytes> out{};
    uint8_t* p = out.data();
    platform::store_le32(p, static_cast<uint32_t>(s.enable));
    PutText(p + 4, 16, s.interface_name);
    PutText(p + 20, 48, s.ssid);
    PutText(p + 68, 24, s.authmode);
    PutText(p + 92, 24, s.encryptype);
    PutText(p + 116, 48, s.key);
    platform::store_le32(p + 164, static_cast<uint32_t>(s.dhcpen));
    PutText(p + 168, 16, s.svrip);
    PutText(p + 184, 16, s.netmask);
    PutText(p + 200, 16, s.gateway);
    PutText(p + 216, 32, s.mac);
    return out;
}

CtpWirelessNicInfo ToCtpWirelessNic(const WirelessNicSettings& s) {
    CtpWirelessNicInfo info{};
    info.enable = s.enable;
    PutChars(info.interface, s.interface_name);
    PutChars(info.ssid, s.ssid);
    PutChars(info.authmode, s.authmode);
    PutChars(info.encryptype, s.encryptype);
    PutChars(info.key, s.key);
    info.dhcpen = s.dhcpen;
    PutChars(info.svrip, s.svrip);
    PutChars(info.netmask, s.netmask);
    PutChars(info.gateway, s.gateway);
    PutChars(info.mac, s.mac);
    return info;
}

std::vector<WifiNetwork> ParseWifiLines(std::string_view body) {
    std::vector<WifiNetwork> networks;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find("\r\n", at);
        const size_t next = end == std::string_view::npos ? body.size() : end + 2;
        if (end == std::string_view::npos) end = body.size();
        const std::string line(body.substr(at, end - at));
        // Moved on before the line is read, so that a skipped line cannot stall the loop.
        at = next;
        std::string name;
        WifiNetwork n;
        const int32_t fields = devtext::CtpScanFields(
            ',', line.c_str(), "%S %d %d %d %d %d %d",
            {devtext::CtpScanField::string(&name), devtext::CtpScanField::integer(&n.unused),
             devtext::CtpScanField::integer(&n.secured),
             devtext::CtpScanField::integer(&n.auth_bits),
             devtext::CtpScanField::integer(&n.cipher_bits),
             devtext::CtpScanField::integer(&n.psk_bits),
             devtext::CtpScanField::integer(&n.signal)});
        if (fields != 7) continue;
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        n.name = Cut(name, kMaxWifiNameChars);
        networks.push_back(std::move(n));
    }
    return networks;
}

// With secured 1, authentication bits 3, cipher bits 3 and pre-shared-key bit 1 this gives
// "WPA2PSK" and "AES": where both bits of a pair are set, bit 2 is tested first and wins.
WifiSecurity SecurityOf(const WifiNetwork& n) {
    WifiSecurity s;
    if (n.secured == 0) {
        s.authmode = "NONE";
        s.encryptype = "OPEN";
        return s;
    }
    s.needs_key = true;
    if (n.auth_bits == 0)
        s.authmode = "WEP";
    else if (n.auth_bits & 2)
        s.authmode = "WPA2";
    else
        s.authmode = "WPA";
    if (n.psk_bits & 1) s.authmode += "PSK";
    if (n.cipher_bits & 2)
        s.encryptype = "AES";
    else if (n.cipher_bits & 1)
        s.encryptype = "TKIP";
    return s;
}

// A limit belongs to the next step up: 29 gives 351 and 30 gives 352.
int32_t SignalIconId(int32_t strength) {
    if (strength < 10) return 350;
    if (strength < 30) return 351;
    if (strength < 50) return 352;
    if (strength < 70) return 353;
    if (strength < 90) return 354;
    return 349;
}

bool SafeDeviceText(std::string_view text) {
    // The length 3 is given because a view made from the bare literal would end at its NUL and so
    // miss that character.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

WirelessNicSettings WirelessSettingsFor(const WirelessNicSettings& base,
                                        const std::optional<WifiNetwork>& network,
                                        std::string_view shown_name, std::string_view key) {
    WirelessNicSettings s = base;
    s.enable = 1;
    // With no network chosen just `enable` changes, and the typed key is not used.
    if (!network) return s;
    s.ssid = Cut(shown_name, kMaxSsidChars);
    const WifiSecurity security = SecurityOf(*network);
    s.authmode = security.authmode;
    s.encryptype = security.encryptype;
    // An open network clears the key, so the one kept in `base` is not sent with it.
    s.key = security.needs_key ? Cut(key, kMaxWifiKeyChars) : std::string();
    return s;
}

}  // namespace corvane::devsettings
