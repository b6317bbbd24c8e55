// Records of the device text helpers: the key table of the body parser and
// the LAN search record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devtext {

enum KeyType : int32_t {
    kKeyInt = 1,     // destination: int32_t*
    kKeyChars = 2,   // destination: char[size]
    kKeyString = 3,  // destination: std::string*
    kKeyPointer = 4  // destination: const char** (points into the body)
};

// One key of a table; arrays of these are passed with their count.
struct KeyTable {
    const char* key;    // key name; one leading "-" is ignored
    int32_t type;       // KeyType
    void* destination;  // may be null
    int32_t size;       // chars: byte size of the array; int without destination: the value
    const char* value;  // the value's first byte in the body when found, else null
};

// One device found by the LAN search. Text fields hold at most size - 1
// characters and are terminated; a key missing from the reply leaves its
// field empty or 0.
struct SearchRecord {
    char name[50];              // "name"
    char serial[40];            // "sn"
    char interface_name[16];    // "intf"
    char address[16];           // "ip"
    char netmask[16];           // "netmask"
    int32_t ctp_port;           // "portctp"
    int32_t dhcp_enabled;       // "dhcpen"
    char first_dns[16];         // "mdns"
    char second_dns[16];        // "sdns"
    char ddns_user[24];         // "ddnsusr"
    char ddns_password[64];     // "ddnsp"
    char ddns_domain[64];       // "ddn"
    char mac[20];               // "mac"
    char gateway[16];           // "gw"
    char version[48];           // "version"
    int32_t external_port;      // "extport"
    char external_address[16];  // "extip"
};

}  // namespace devtext
