// LAN discovery datagrams: the search request and REPLY records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/devtext/ctp_search.h"
#include "zandor/common_names.h"

namespace zandor {
namespace {

// A null or empty serial asks every device with SEARCH; a serial turns the same call into HELO for
// that one. The address is written after "From:" as given, and the result is the length without a
// terminator.
TEST(CtpSearchDatagram, SearchAndHelo) {
    char buffer[kCtpDiscoveryDatagramSize];
    int32_t n = CtpFormatSearch(buffer, sizeof buffer, nullptr, "0.0.0.0");
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)),
              "SEARCH * CTP/1.0\r\nFrom:0.0.0.0\r\n\r\n");
    n = CtpFormatSearch(buffer, sizeof buffer, "", "0.0.0.0");
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)),
              "SEARCH * CTP/1.0\r\nFrom:0.0.0.0\r\n\r\n");
    n = CtpFormatSearch(buffer, sizeof buffer, "SN123", "10.1.2.3");
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)),
              "HELO SN123 CTP/1.0\r\nFrom:10.1.2.3\r\n\r\n");
}

// A space is refused here although CtpIsSafeValue accepts it: the serial stands between two spaces
// in the first line, so "SN 2" would split into two words. An overlong serial gives the same -1
// instead of a cut datagram.
TEST(CtpSearchDatagram, HeloRefusesUnsafeSerials) {
    char buffer[kCtpDiscoveryDatagramSize];
    for (const char* bad : {"SN\r\nX", "SN 2", "SN\"", "SN\n"}) {
        EXPECT_EQ(CtpFormatSearch(buffer, sizeof buffer, bad, "0.0.0.0"), -1) << bad;
    }
    const std::string long_serial(600, 'S');
    EXPECT_EQ(CtpFormatSearch(buffer, sizeof buffer, long_serial.c_str(), "0.0.0.0"), -1);
}

// Keys match whole and in either case, so "-ddn" is not confused with "-ddnsusr" or "-ddnsp". Only
// the first separator splits a line, which keeps the colons of the MAC address. Ports accept hex:
// 0x1F41 is 7936 + 65 = 8001. The unknown "-other" does not make the record fail.
TEST(CtpSearchReply, AllSeventeenKeysWithMixedSeparatorsAndBases) {
    std::string d =
        "REPLY CTP/1.0\r\n-name \"Front door\"\r\n-SN DS01\r\nintf: eth0\r\nip=10.0.0.7\r\n"
        "-netmask 255.255.255.0\r\n-portctp 0x1F41\r\n-mdns 10.0.0.53\r\nsdns:8.8.4.4\r\n"
        "-ddnsusr u1\r\n-ddnsp p1\r\n-ddn cam.example.net\r\n-gw 10.0.0.1\r\n"
        "-mac 00:11:22:33:44:55\r\n-version 2.2.8\r\ndhcpen=1\r\n-extport 8002\r\n"
        "-extip 203.0.113.7\r\n-other x\r\n\r\n";
    // The parser gets writable text with a NUL behind it, while the length passed leaves that NUL
    // out.
    d.push_back('\0');
    devtext::DiscoveryRecord r;
    ASSERT_TRUE(CtpParseSearchReply(d.data(), d.size() - 1, &r));
    EXPECT_STREQ(r.name, "Front door");
    EXPECT_STREQ(r.serial, "DS01");
    EXPECT_STREQ(r.interface_name, "eth0");
    EXPECT_STREQ(r.address, "10.0.0.7");
    EXPECT_STREQ(r.netmask, "255.255.255.0");
    EXPECT_EQ(r.ctp_port, 8001);
    EXPECT_STREQ(r.first_dns, "10.0.0.53");
    EXPECT_STREQ(r.second_dns, "8.8.4.4");
    EXPECT_STREQ(r.ddns_user, "u1");
    EXPECT_STREQ(r.ddns_password, "p1");
    EXPECT_STREQ(r.ddns_domain, "cam.example.net");
    EXPECT_STREQ(r.gateway, "10.0.0.1");
    EXPECT_STREQ(r.mac, "00:11:22:33:44:55");
    EXPECT_STREQ(r.version, "2.2.8");
    EXPECT_EQ(r.dhcp_enabled, 1);
    EXPECT_EQ(r.external_port, 8002);
    EXPECT_STREQ(r.external_address, "203.0.113.7");
}

// A name of 60 characters is cut to 49, and fields without a key read as 0 or "". Neither a
// version after REPLY nor a closing empty line is required.
TEST(CtpSearchReply, MissingKeysAndLongNames) {
    std::string d = "REPLY\r\n-name " + std::string(60, 'N') + "\r\n-sn S\r\n";
    d.push_back('\0');
    devtext::DiscoveryRecord r;
    ASSERT_TRUE(CtpParseSearchReply(d.data(), d.size() - 1, &r));
    EXPECT_EQ(std::strlen(r.name), 49u);
    EXPECT_EQ(r.ctp_port, 0);
    EXPECT_STREQ(r.address, "");
}

// A datagram must begin with REPLY and have an ended first line; anything else returns false.
TEST(CtpSearchReply, RefusesOtherDatagrams) {
    devtext::DiscoveryRecord r;
    for (std::string d : {std::string("SEARCH * CTP/1.0\r\n\r\n"), std::string("REPLY no line end"),
                          std::string("")}) {
        // The length is taken before the NUL is added, so it covers the datagram alone.
        const size_t n = d.size();
        d.push_back('\0');
        EXPECT_FALSE(CtpParseSearchReply(d.data(), n, &r)) << d;
    }
}

}  // namespace
}  // namespace zandor
