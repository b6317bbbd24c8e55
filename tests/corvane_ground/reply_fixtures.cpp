/*
 * Builds reply documents as text for tests of the device list and the storage states.
 * account_device and storage_state derive a record's attributes from its index, in UTF-8, and
 * reply_file writes such records as Remote elements, with each value converted to GBK and escaped
 * on the way. Tests call the record builders again with the same index to get the expected values,
 * so the result must depend on the index alone. The order of the attributes matters as well,
 * because tests pick some by position.
 */
#include "tests/corvane_ground/reply_fixtures.h"

#include <cstdio>

#include "platform/base/text.h"

namespace corvane_fixtures {

namespace {

// Conversion comes first and escaping then works byte by byte. That cannot split a character, as
// the second byte of a GBK pair is 0x40 or higher, above all five markup characters. Each input
// byte is handled once, so "&<" becomes "&amp;&lt;" and no entity is escaped again.
std::string escaped(const std::string& utf8) {
    std::string out;
    for (char c : platform::text::utf8_to_gbk(utf8)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string n(int64_t v) {
    return std::to_string(v);
}

}  // namespace

Attributes account_device(int32_t i) {
    char sn[32];
    // Twelve hex digits padded with zeros: index 10 gives KV000000A1000A, so serials differ from
    // one index to the next.
    std::snprintf(sn, sizeof sn, "KV%012X", 0xA10000u + static_cast<unsigned>(i));
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:00:%02X:%02X:%02X:%02X", (i >> 24) & 0xFF, (i >> 16) & 0xFF,
                  (i >> 8) & 0xFF, i & 0xFF);
    const std::string id = n(i);
    // Remainders keep the derived numbers in range for large indexes. For i = 250 the ports are
    // 34617 and 44617, DevNum is 11 and the last two parts of DomainInfo are 1 and 1.
    return {
        {"RemoteID", n(100000 + i)},
        {"RemoteType", n(i % 3)},
        {"RemoteName", "\xE5\x89\x8D\xE9\x97\xA8 & <" + id + "> \"cam\" 'x'"},  // 前门
        {"SN", sn},
        {"MAC", mac},
        {"ViewUser", "admin" + id},
        {"ViewUserPwd", "pw&<" + id + ">"},
        {"TCPPort", n(34567 + i % 100)},
        {"UDPPort", n(44567 + i % 100)},
        {"Domainname", "dev" + id + ".ddns.example.test"},
        {"DomainInfo", "192.168." + n(i / 250 % 256) + "." + n(i % 250 + 1)},
        {"DevNum", n(1 + i % 40)},
        {"ChannelName1", "1\xE9\x80\x9A\xE9\x81\x93"},  // 1通道
        {"ChannelName2", "ch2-" + id},
        {"ChannelName3", "ch3-" + id},
        {"ChannelName4", "ch4-" + id},
        {"Online", n(i % 2)},
        {"Group", n(i % 7)},
        {"storageurl", "https://store.example.test/v1/" + id},
        {"storageusr", "st" + id},
        {"storagepwd", "tok/+=" + id},
        {"server", "p2p" + n(i % 4) + ".example.test"},
    };
}

Attributes storage_state(int32_t i) {
    char sn[32];
    // The same formula as the SN in account_device, so state i belongs to device i.
    std::snprintf(sn, sizeof sn, "KV%012X", 0xA10000u + static_cast<unsigned>(i));
    const std::string id = n(i);
    // The day in EffectTime stays within 1 to 9 because a single 0 is put before it. Longs follows
    // ServerTypeID: i = 4 gives type 2 and 60.
    return {
        {"ID", n(500 + i)},
        {"KVID", sn},
        {"DevicesName", "\xE5\x89\x8D\xE9\x97\xA8 <" + id + ">"},
        {"Storageserver", "https://store.example.test/" + id},
        {"Storagetoken", "a/b+c=" + id},
        {"ServerTypeID", n(1 + i % 3)},
        {"EffectTime", "2026-12-0" + n(1 + i % 9) + " 00:00:00"},
        {"dotype", n(i % 2)},
        {"Longs", n(30 * (1 + i % 3))},
        {"IsOpen", n(i % 2)},
    };
}

// An empty list still gives a complete document with a root and no Remote. Attribute names are
// written unescaped, so they must already be valid XML names.
std::string reply_file(const std::vector<Attributes>& remotes) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<SPPacket>"
        "<Msg Type=\"PostRemoteInfoResp\"/>\r\n";
    for (const Attributes& remote : remotes) {
        out += "<Remote";
        for (const auto& [name, value] : remote)
            out += " " + name + "=\"" + escaped(value) + "\"";
        out += " />\r\n";
    }
    return out + "</SPPacket>\r\n";
}

std::string device_list_reply(int32_t count) {
    std::vector<Attributes> remotes;
    for (int32_t i = 0; i < count; ++i)
        remotes.push_back(account_device(i));
    return reply_file(remotes);
}

std::string storage_state_reply(int32_t count) {
    std::vector<Attributes> remotes;
    for (int32_t i = 0; i < count; ++i)
        remotes.push_back(storage_state(i));
    return reply_file(remotes);
}

}  // namespace corvane_fixtures
