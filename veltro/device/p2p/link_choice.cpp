// The link type a device identifier asks for, and the control's results for
// the link library's.
#include <string_view>

#include "veltro/device/p2p/p2p_device.h"

namespace veltro {

namespace {

constexpr std::string_view kLanPrefix = "Local";
constexpr std::string_view kTcpPrefix = "Relay";

// The length covers the whole identifier and nine characters are enough: "Local1234" matches,
// "Local123" does not and stays a plain serial. Case matters.
bool has_prefix(std::string_view id, std::string_view prefix) {
    return id.size() >= kLinkPrefixMinLength && id.substr(0, prefix.size()) == prefix;
}

}  // namespace

// For example, "Relay12345" gives serial "12345" over TCP.
LinkChoice ChooseLinkType(std::string_view device_id) {
    if (has_prefix(device_id, kLanPrefix)) {
        return {std::string(device_id.substr(kLanPrefix.size())), KVP2P_LINK_TYPE_LAN};
    }
    if (has_prefix(device_id, kTcpPrefix)) {
        return {std::string(device_id.substr(kTcpPrefix.size())), KVP2P_LINK_TYPE_TCP};
    }
    return {std::string(device_id), KVP2P_LINK_TYPE_UDP_OR_TCP};
}

// "Relay" is not looked for here, so "Relay12345" keeps its prefix in the serial.
LinkChoice ChooseSettingsLinkType(std::string_view device_id) {
    if (has_prefix(device_id, kLanPrefix)) {
        return {std::string(device_id.substr(kLanPrefix.size())), KVP2P_LINK_TYPE_LAN};
    }
    return {std::string(device_id), KVP2P_LINK_TYPE_TCP};
}

// Several link results share one control result, so the mapping cannot be reversed. The default
// also takes negative values: ConnectLocked passes -1 when the link reports success without a
// connection, and gets 2024. It returns 7, 10 and 105 without calling this, so their cases serve
// other callers.
int32_t MapLinkResult(int32_t link_result) {
    switch (link_result) {
        case 0:
            return 0;
        case 1:
        case 6:
            return 2005;
        case 2:
        case 4:
            return 2017;
        case 3:
        case 9:
            return 2009;
        case 7:
            return 2011;
        case 8:
            return 2012;
        case 10:
            return 2004;
        case 13:
            return 2022;
        case 14:
            return 2019;
        case 15:
            return 2006;
        case 101:
            return 2010;
        case 103:
            return 2008;
        case 104:
            return 2002;
        case 105:
            return 2015;
        default:
            return 2024;
    }
}

}  // namespace veltro
