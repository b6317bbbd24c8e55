// One REPLY datagram read by both readers: each takes its own keys into the
// shared record.
#include <gtest/gtest.h>

#include <string>

#include "common/devtext/ctp_search.h"
#include "common/devtext/discovery_record.h"

namespace devtext {
namespace {

// Holds similar keys with different values, -ddnsusr and -ddnsuser, so the user name in the record
// tells which key a reader took.
const std::string kReply =
    "REPLY CTP/1.0\r\n-name cam\r\n-sn SN9\r\n-intf eth1\r\n-ip 10.0.0.9\r\n"
    "-portctp 8001\r\n-p2pport 8600\r\n-ddnsusr camera-user\r\n-ddnsuser link-user\r\n"
    "-extport 9001\r\n-extip 1.2.3.4\r\n-gw 10.0.0.1\r\n\r\n";

// Parses a writable copy, since kReply is const. The added null lies in the buffer but outside the
// length passed, hence size() - 1. The check is an EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value.
DiscoveryRecord Read(DiscoveryReader reader) {
    std::string d = kReply;
    d.push_back('\0');
    DiscoveryRecord r;
    EXPECT_TRUE(ParseDiscoveryReply(d.data(), d.size() - 1, reader, &r));
    return r;
}

TEST(DiscoveryRecord, EachReaderTakesItsOwnKeys) {
    const DiscoveryRecord camera = Read(DiscoveryReader::kCameraLibrary);
    EXPECT_STREQ(camera.ddns_user, "camera-user");
    // The reply does carry -p2pport 8600; zero shows that this reader passed over a key that
    // belongs to the other one.
    EXPECT_EQ(camera.p2p_port, 0);
    EXPECT_STREQ(camera.interface_name, "eth1");
    EXPECT_EQ(camera.external_port, 9001);
    EXPECT_STREQ(camera.external_address, "1.2.3.4");

    const DiscoveryRecord link = Read(DiscoveryReader::kLinkLibrary);
    EXPECT_STREQ(link.ddns_user, "link-user");
    EXPECT_EQ(link.p2p_port, 8600);
    EXPECT_STREQ(link.interface_name, "");
    EXPECT_EQ(link.external_port, 0);
    EXPECT_STREQ(link.external_address, "");

    // These keys are common ground: both readers must fill the fields with the same values.
    for (const DiscoveryRecord* r : {&camera, &link}) {
        EXPECT_STREQ(r->name, "cam");
        EXPECT_STREQ(r->serial, "SN9");
        EXPECT_STREQ(r->address, "10.0.0.9");
        EXPECT_EQ(r->ctp_port, 8001);
        EXPECT_STREQ(r->gateway, "10.0.0.1");
    }
}

// Goes through the search function, which takes no reader argument, and expects the same values as
// kCameraLibrary gives above.
TEST(DiscoveryRecord, TheCameraLibrarysSearchReplyTakesItsOwnKeys) {
    std::string d = kReply;
    d.push_back('\0');
    DiscoveryRecord r{};
    ASSERT_TRUE(CtpParseSearchReply(d.data(), d.size() - 1, &r));
    EXPECT_STREQ(r.ddns_user, "camera-user");
    EXPECT_STREQ(r.interface_name, "eth1");
    EXPECT_EQ(r.external_port, 9001);
    EXPECT_STREQ(r.external_address, "1.2.3.4");
    EXPECT_EQ(r.ctp_port, 8001);
}

}  // namespace
}  // namespace devtext
