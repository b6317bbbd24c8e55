// The one record of a device found by LAN discovery, and the readers of its
// REPLY datagram. The camera library and the link library read the same
// datagram with different key sets (the link's DDNS user key is "ddnsuser",
// the camera library's "ddnsusr"; only the link reads "p2pport"; only the
// camera library reads "intf", "extport" and "extip"): the reader is named,
// the record and the key table are shared.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devtext {

// Text fields are NUL-terminated and cut to their size - 1; a key the reader
// does not read, or that the reply lacks, leaves its field empty or 0.
struct DiscoveryRecord {
    char name[50];              // "name"
    char serial[40];            // "sn"
    char interface_name[16];    // "intf"
    char address[16];           // "ip"
    char netmask[16];           // "netmask"
    int32_t ctp_port;           // "portctp"
    int32_t p2p_port;           // "p2pport"
    int32_t dhcp_enabled;       // "dhcpen"
    char first_dns[16];         // "mdns"
    char second_dns[16];        // "sdns"
    char ddns_user[24];         // "ddnsusr" or "ddnsuser", per reader
    char ddns_password[64];     // "ddnsp"
    char ddns_domain[64];       // "ddn"
    char mac[20];               // "mac"
    char gateway[16];           // "gw"
    char version[48];           // "version"
    int32_t external_port;      // "extport"
    char external_address[16];  // "extip"
};

enum class DiscoveryReader {
    kCameraLibrary,  // the camera network library's device search
    kLinkLibrary,    // the link library's LAN lookup
};

// Parses a REPLY datagram of `length` bytes (the buffer must have room for
// one more byte; lines are cut in place) with the keys `reader` reads. False,
// leaving the record cleared, when the datagram is empty, does not start with
// "REPLY" or has no CR LF.
bool ParseDiscoveryReply(char* datagram, size_t length, DiscoveryReader reader,
                         DiscoveryRecord* record);

}  // namespace devtext
