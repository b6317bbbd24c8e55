#include "common/devtext/ctp_search.h"

#include <cstdio>
#include <cstring>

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

namespace {

// The exported record's text fields have the shared record's sizes: the
// copy is whole, terminator included.
template <size_t N>
void copy_text(char (&to)[N], const char (&from)[N]) {
    std::memcpy(to, from, N);
}

}  // namespace

void CtpFillSearchRecord(const DiscoveryRecord& d, CtpSearchRecord* r) {
    copy_text(r->name, d.name);
    copy_text(r->serial, d.serial);
    copy_text(r->interface_name, d.interface_name);
    copy_text(r->address, d.address);
    copy_text(r->netmask, d.netmask);
    r->ctp_port = d.ctp_port;
    r->dhcp_enabled = d.dhcp_enabled;
    copy_text(r->first_dns, d.first_dns);
    copy_text(r->second_dns, d.second_dns);
    copy_text(r->ddns_user, d.ddns_user);
    copy_text(r->ddns_password, d.ddns_password);
    copy_text(r->ddns_domain, d.ddns_domain);
    copy_text(r->mac, d.mac);
    copy_text(r->gateway, d.gateway);
    copy_text(r->version, d.version);
    r->external_port = d.external_port;
    copy_text(r->external_address, d.external_address);
}

bool CtpParseSearchReply(char* datagram, size_t length, CtpSearchRecord* r) {
    std::memset(r, 0, sizeof *r);
    DiscoveryRecord record;
    if (!ParseDiscoveryReply(datagram, length, DiscoveryReader::kCameraLibrary, &record)) {
        return false;
    }
    CtpFillSearchRecord(record, r);
    return true;
}

}  // namespace devtext
