/*
 * Turns a discovery reply into a DiscoveryRecord by way of one static table that ties each key to
 * a field offset and to the readers that use it. For each call, the entries of the chosen reader
 * are copied into a local key table whose pointers lead into the caller's record, and CtpParseArgs
 * then works from that table.
 */
#include "common/devtext/discovery_record.h"

#include <cstring>
#include <iterator>

#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_search.h"

namespace devtext {

namespace {

// One bit per reader, shifted by its enum value: camera 1, link 2, both 3. A new reader needs its
// own bit here and in the entries it reads.
enum ReaderMask : uint32_t {
    kCamera = 1u << static_cast<uint32_t>(DiscoveryReader::kCameraLibrary),
    kLink = 1u << static_cast<uint32_t>(DiscoveryReader::kLinkLibrary),
    kBoth = kCamera | kLink,
};

// Where a key's value goes in the record, and who reads it.
struct KeySpec {
    const char* key;
    int32_t type;  // CtpKeyType
    // An offset rather than a pointer, so the table stays constant and serves any record.
    size_t offset;
    int32_t size;  // text fields: the array's size
    uint32_t readers;
};

#define DEVTEXT_TEXT(key, field, readers)                                 \
    KeySpec {                                                             \
        key, kKeyChars, offsetof(DiscoveryRecord, field),              \
            static_cast<int32_t>(sizeof(DiscoveryRecord::field)), readers \
    }
#define DEVTEXT_INT(key, field, readers)                              \
    KeySpec {                                                         \
        key, kKeyInt, offsetof(DiscoveryRecord, field), 0, readers \
    }

// "ddnsusr" and "ddnsuser" share one field; this is unambiguous because no reader has both.
const KeySpec kKeys[] = {
    DEVTEXT_TEXT("name", name, kBoth),
    DEVTEXT_TEXT("sn", serial, kBoth),
    DEVTEXT_TEXT("intf", interface_name, kCamera),
    DEVTEXT_TEXT("ip", address, kBoth),
    DEVTEXT_TEXT("netmask", netmask, kBoth),
    DEVTEXT_INT("portctp", ctp_port, kBoth),
    DEVTEXT_INT("p2pport", p2p_port, kLink),
    DEVTEXT_INT("dhcpen", dhcp_enabled, kBoth),
    DEVTEXT_TEXT("mdns", first_dns, kBoth),
    DEVTEXT_TEXT("sdns", second_dns, kBoth),
    DEVTEXT_TEXT("ddnsusr", ddns_user, kCamera),
    DEVTEXT_TEXT("ddnsuser", ddns_user, kLink),
    DEVTEXT_TEXT("ddnsp", ddns_password, kBoth),
    DEVTEXT_TEXT("ddn", ddns_domain, kBoth),
    DEVTEXT_TEXT("mac", mac, kBoth),
    DEVTEXT_TEXT("gw", gateway, kBoth),
    DEVTEXT_TEXT("version", version, kBoth),
    DEVTEXT_INT("extport", external_port, kCamera),
    DEVTEXT_TEXT("extip", external_address, kCamera),
};

#undef DEVTEXT_TEXT
#undef DEVTEXT_INT

}  // namespace

bool ParseDiscoveryReply(char* datagram, size_t length, DiscoveryReader reader,
                         DiscoveryRecord* record) {
    std::memset(record, 0, sizeof *record);
    char* body = CtpSearchReplyBody(datagram, length);
    if (!body) return false;
    const uint32_t mask = 1u << static_cast<uint32_t>(reader);
    // Sized for all 19 keys, though the camera library uses 17 and the link library 15; only the
    // first `count` entries are filled.
    KeyTable table[std::size(kKeys)];
    int32_t count = 0;
    auto* base = reinterpret_cast<unsigned char*>(record);
    for (const KeySpec& spec : kKeys) {
        if (!(spec.readers & mask)) continue;
        table[count++] = {spec.key, spec.type, base + spec.offset, spec.size, nullptr};
    }
    CtpParseArgs(body, table, count, 0);
    // True means that a body was found, not that any particular key was in it.
    return true;
}

}  // namespace devtext
