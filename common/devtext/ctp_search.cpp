#include "common/devtext/ctp_search.h"

#include <cstdio>
#include <cstring>

#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_copy.h"

namespace devtext {

int32_t CtpFormatSearch(char* buffer, size_t size, const char* serial, const char* from) {
    int n;
    if (serial && *serial) {
        const std::string_view s(serial);
        if (!CtpIsSafeValue(s) || s.find_first_of(" \t\"") != std::string_view::npos) return -1;
        n = std::snprintf(buffer, size, "HELO %s CTP/1.0\r\nFrom:%s\r\n\r\n", serial, from);
    } else {
        n = std::snprintf(buffer, size, "SEARCH * CTP/1.0\r\nFrom:%s\r\n\r\n", from);
    }
    return n < 0 || static_cast<size_t>(n) >= size ? -1 : n;
}

char* CtpSearchReplyBody(char* datagram, size_t length) {
    datagram[length] = '\0';
    if (length < 1 || std::strncmp(datagram, "REPLY", 5) != 0) return nullptr;
    char* first_end = std::strstr(datagram, "\r\n");
    return first_end ? first_end + 2 : nullptr;
}

bool CtpParseSearchReply(char* datagram, size_t length, CtpSearchRecord* r) {
    std::memset(r, 0, sizeof *r);
    char* body = CtpSearchReplyBody(datagram, length);
    if (!body) return false;
    CtpKeyTable keys[] = {
        {"name", kCtpKeyChars, r->name, sizeof r->name, nullptr},
        {"sn", kCtpKeyChars, r->serial, sizeof r->serial, nullptr},
        {"intf", kCtpKeyChars, r->interface_name, sizeof r->interface_name, nullptr},
        {"ip", kCtpKeyChars, r->address, sizeof r->address, nullptr},
        {"netmask", kCtpKeyChars, r->netmask, sizeof r->netmask, nullptr},
        {"portctp", kCtpKeyInt, &r->ctp_port, 0, nullptr},
        {"mdns", kCtpKeyChars, r->first_dns, sizeof r->first_dns, nullptr},
        {"sdns", kCtpKeyChars, r->second_dns, sizeof r->second_dns, nullptr},
        {"ddnsusr", kCtpKeyChars, r->ddns_user, sizeof r->ddns_user, nullptr},
        {"ddnsp", kCtpKeyChars, r->ddns_password, sizeof r->ddns_password, nullptr},
        {"ddn", kCtpKeyChars, r->ddns_domain, sizeof r->ddns_domain, nullptr},
        {"gw", kCtpKeyChars, r->gateway, sizeof r->gateway, nullptr},
        {"mac", kCtpKeyChars, r->mac, sizeof r->mac, nullptr},
        {"version", kCtpKeyChars, r->version, sizeof r->version, nullptr},
        {"dhcpen", kCtpKeyInt, &r->dhcp_enabled, 0, nullptr},
        {"extport", kCtpKeyInt, &r->external_port, 0, nullptr},
        {"extip", kCtpKeyChars, r->external_address, sizeof r->external_address, nullptr},
    };
    CtpParseArgs(body, keys, static_cast<int32_t>(sizeof keys / sizeof keys[0]), 0);
    return true;
}

}  // namespace devtext
