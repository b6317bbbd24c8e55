/*
 * Checks how the machine's IPv4 interfaces, routes and hardware addresses are found. Text parsers
 * get fixed input, so their results do not depend on the host; the calls that ask the system are
 * checked against the loopback interface or, for the gateway, loosely. Route text becomes a list
 * first, and the default route is then chosen from that list.
 */
#include "platform/base/netif.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/net.h"

namespace {

using namespace platform::netif;
using platform::net::parse_ipv4;

// value() is taken unchecked, so the text passed in must be a valid address.
uint32_t ip(const char* text) {
    return parse_ipv4(text).value();
}

TEST(Netif, LoopbackIsListedWithItsMask) {
    // Without this flag an empty list would pass, since the checks inside the loop would not run.
    bool found = false;
    for (const InterfaceAddress& a : ipv4_addresses()) {
        if (a.ip != ip("127.0.0.1")) continue;
        found = true;
        EXPECT_EQ(a.netmask, ip("255.0.0.0"));
        EXPECT_TRUE(a.loopback);
        EXPECT_TRUE(a.up);
        EXPECT_EQ(a.name, "lo");
    }
    EXPECT_TRUE(found);
}

// As the kernel prints it: tab-separated, trailing padding, addresses as the
// network-order words read on a little-endian machine.
const char* kRouteFixture =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT    "
    "   \n"
    "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0              \n"
    "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t0000FFFF\t0\t0\t0              \n"
    "eth0\t00000000\t FE01010A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "tun0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0\n"
    "down0\t00000000\t0102A8C0\t0002\t0\t0\t10\t00000000\t0\t0\t0\n"
    "broken line\n"
    "bad0\t0000000Z\t0101A8C0\t0003\t0\t0\t1\t00000000\t0\t0\t0\n";

TEST(Netif, ParsesTheRouteTable) {
    auto routes = parse_proc_net_route(kRouteFixture);
    ASSERT_EQ(routes.size(), 5u) << "the header and malformed lines are skipped";
    EXPECT_EQ(routes[0].interface_name, "wlan0");
    EXPECT_EQ(routes[0].gateway, ip("192.168.1.1"));
    EXPECT_EQ(routes[0].metric, 600u);
    EXPECT_EQ(routes[1].destination, ip("192.168.0.0"));
    EXPECT_EQ(routes[1].mask, ip("255.255.0.0"));
}

// The lowest metric alone does not win. down0 has metric 10 but lacks the up flag, and tun0 has 50
// but no gateway flag, so eth0 with 100 beats wlan0 with 600. Its gateway field also starts with a
// blank, which the parser has to accept.
TEST(Netif, DefaultRouteIsTheUpGatewayRouteWithTheLowestMetric) {
    auto best = default_route(parse_proc_net_route(kRouteFixture));
    ASSERT_TRUE(best);
    EXPECT_EQ(best->interface_name, "eth0");
    EXPECT_EQ(best->gateway, ip("10.1.1.254"));
    EXPECT_FALSE(default_route(parse_proc_net_route("Iface\n")));
    EXPECT_FALSE(default_route(parse_proc_net_route("")));
}

TEST(Netif, DefaultGatewayReadsTheMachinesTable) {
    // Whatever the machine has, reading it must not fail in a way that
    // crashes; with a default route the gateway is a unicast address.
    if (auto gw = default_gateway()) {
        EXPECT_NE(*gw, 0u);
    }
}

struct MacCase {
    const char* text;
    std::optional<MacAddress> mac;
};

// Six pairs of hex digits joined by colons are required, in either case, with or without the line
// end that sysfs adds. Five pairs, dashes or a letter beyond F give no address at all instead of a
// partial one.
TEST(Netif, ParsesSysfsMacText) {
    const MacCase cases[] = {
        MacCase{"00:1a:2B:3c:4d:5E\n", MacAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        MacCase{"ff:ff:ff:ff:ff:ff", MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        MacCase{"00:1a:2b:3c:4d", std::nullopt},
        MacCase{"00-1a-2b-3c-4d-5e", std::nullopt},
        MacCase{"00:1a:2b:3c:4d:5g", std::nullopt},
        MacCase{"", std::nullopt}};
    for (const MacCase& c : cases)
        EXPECT_EQ(parse_mac(c.text), c.mac) << c.text;
}

TEST(Netif, MacOfLoopbackAndUnsafeNames) {
    // An all-zero address is a real answer and differs from no answer. The extra parentheses keep
    // the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(mac_address("lo"), (MacAddress{0, 0, 0, 0, 0, 0}));
    // A name holding path parts is refused, so that it cannot lead a lookup out of the interface
    // folder.
    EXPECT_FALSE(mac_address("../../../etc/hostname"));
    EXPECT_FALSE(mac_address("no-such-interface"));
    EXPECT_FALSE(mac_address(""));
}

TEST(Netif, BestSourceTowardsLoopbackIsLoopback) {
    EXPECT_EQ(best_source_address(ip("127.0.0.1")), ip("127.0.0.1"));
}

}  // namespace
