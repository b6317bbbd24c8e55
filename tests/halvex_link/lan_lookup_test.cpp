// The LAN lookup: which REPLY datagrams count, and one lookup on loopback in
// which another host answers in a device's name.
#include "halvex/link/lan_lookup.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/base/net.h"

namespace {

using halvex::link::LanDeviceInfo;
using halvex::link::LanReplyCollector;
namespace net = platform::net;

// The addresses are in host byte order with the first octet on top: 0xC0, 0xA8, 0x4D, 0x65 read
// 192, 168, 77, 101.
constexpr uint32_t kDevice = 0xC0A84D65;     // 192.168.77.101
constexpr uint32_t kOtherHost = 0xC0A84D66;  // 192.168.77.102

// `extra` has to be whole lines, each with its own \r\n, because the \r\n that closes the datagram
// follows it directly. With no extra the text ends in \r\n\r\n.
std::string reply(const std::string& sn, const std::string& ip, const std::string& extra = "") {
    return "REPLY CTP/1.0\r\n-name cam\r\n-sn " + sn + "\r\nip=" + ip + "\r\n-p2pport 0x2198\r\n" +
           extra + "\r\n";
}

// The span only points into `s`. A temporary string is fine as an argument, since it lives until
// the full expression with the call is over.
std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct ReplyCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const ReplyCase& c) { return o << c.name; }
    std::string serial;  // asked for; empty: all
    std::string datagram;
    // The sender's address, which offer() holds against the ip= line of the datagram.
    uint32_t from;
    bool kept;
};

class LanReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(LanReply, CountsOrNot) {
    const auto& c = GetParam();
    LanReplyCollector collector(c.serial);
    EXPECT_EQ(collector.offer(bytes(c.datagram), c.from), c.kept);
    // A refused datagram must leave no record behind, so the count is checked as well as the
    // return value.
    EXPECT_EQ(collector.records().size(), c.kept ? 1u : 0u);
}

// SN12 starts with the serial asked for, so a comparison of the first three characters alone would
// wrongly keep it. SourceIsNotItsAddress carries the same text as Named and differs only in the
// sender.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanReply,
    ::testing::Values(
        ReplyCase{"Named", "SN1", reply("SN1", "192.168.77.101"), kDevice, true},
        ReplyCase{"Search", "", reply("SN7", "192.168.77.101"), kDevice, true},
        ReplyCase{"OtherDevice", "SN1", reply("SN2", "192.168.77.101"), kDevice, false},
        ReplyCase{"SerialPrefixOnly", "SN1", reply("SN12", "192.168.77.101"), kDevice, false},
        ReplyCase{"SourceIsNotItsAddress", "SN1", reply("SN1", "192.168.77.101"), kOtherHost,
                  false},
        ReplyCase{"NoAddress", "SN1", "REPLY CTP/1.0\r\n-sn SN1\r\n\r\n", kDevice, false},
        ReplyCase{"NotAReply", "SN1", "HELO SN1 CTP/1.0\r\nip=192.168.77.101\r\n\r\n", kDevice,
                  false},
        ReplyCase{"NoLineEnd", "SN1", "REPLY sn SN1 ip 192.168.77.101", kDevice, false},
        ReplyCase{"Empty", "", "", kDevice, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LanReply, FillsTheRecordAndDropsASecondReplyOfTheSameSerial) {
    LanReplyCollector collector("SN1");
    // reply() already writes "-name cam", so this datagram has two name lines. The length check
    // below expects a full field, which takes the sixty n's and not the three letters.
    const std::string first = reply("SN1", "192.168.77.101",
                                    "-ddnsuser someone\r\n-portctp 010\r\nGW: \"192.168.77.1\"\r\n"
                                    "-name " +
                                        std::string(60, 'n') + "\r\n");
    ASSERT_TRUE(collector.offer(bytes(first), kDevice));
    EXPECT_FALSE(collector.offer(bytes(reply("SN1", "192.168.77.101")), kDevice));
    ASSERT_EQ(collector.records().size(), 1u);
    const LanDeviceInfo& r = collector.records().front();
    EXPECT_STREQ(r.serial, "SN1");
    EXPECT_STREQ(r.address, "192.168.77.101");
    // The prefix of the text sets the base: 0x2198 is 8600, and the 010 of the next check is 8.
    EXPECT_EQ(r.p2p_port, 0x2198);
    EXPECT_EQ(r.ctp_port, 8);  // octal
    EXPECT_STREQ(r.ddns_user, "someone");
    EXPECT_STREQ(r.gateway, "192.168.77.1");
    // The long name is cut to the field with the last byte left for the terminator.
    EXPECT_EQ(std::strlen(r.name), sizeof r.name - 1);
}

TEST(LanReply, SearchKeepsOneRecordPerSerial) {
    LanReplyCollector collector("");
    EXPECT_TRUE(collector.offer(bytes(reply("SN1", "192.168.77.101")), kDevice));
    EXPECT_TRUE(collector.offer(bytes(reply("SN2", "192.168.77.102")), kOtherHost));
    // The repeat comes from the same host as the reply before it and would pass on its own; only
    // the serial already on record turns it away.
    EXPECT_FALSE(collector.offer(bytes(reply("SN2", "192.168.77.102")), kOtherHost));
    EXPECT_EQ(collector.records().size(), 2u);
}

// The device answers on loopback 127.0.0.1; a host at 127.0.0.2 answers
// first in the device's name, pointing the client at itself.
TEST(LanLookup, TakesOnlyTheReplyFromTheAddressItNames) {
    // Bound before the thread and the lookup start, so a search that arrives early waits in the
    // socket's buffer. Port 0 takes a free port, which is read back for the settings below.
    net::Socket device = net::udp_socket();
    ASSERT_EQ(net::bind_to(device, {net::kLoopback, 0}), 0);
    net::Socket forger = net::udp_socket();
    ASSERT_EQ(net::bind_to(forger, {0x7F000002, 0}), 0);
    std::atomic<int> searches{0};
    std::thread responder([&] {
        // The limit lets the thread end, and join() return, when no search comes.
        if (net::poll_readable(device.fd(), 5000) != 1) return;
        char buf[512];
        net::Endpoint from;
        const ssize_t n = net::recv_from(device, buf, sizeof buf - 1, &from);
        if (n <= 0 || std::strncmp(buf, "HELO SN1 CTP/1.0\r\n", 18) != 0) return;
        ++searches;
        const std::string forged = reply("SN1", "127.0.0.2", "-name forger\r\n");
        const std::string spoof = reply("SN1", "127.0.0.1", "-name spoof\r\n");
        const std::string real = reply("SN1", "127.0.0.1", "-name real\r\n");
        net::send_to(forger, spoof.data(), spoof.size(), from);
        net::send_to(device, forged.data(), forged.size(), from);
        net::send_to(device, real.data(), real.size(), from);
    });
    halvex::link::LinkSettings s;
    s.broadcast_address = net::kLoopback;
    s.discovery_port = net::local_endpoint(device)->port;
    s.timings.lan_quiet_ms = 300;
    const auto found = halvex::link::lan_lookup("SN1", s);
    responder.join();
    // The thread receives once, so 1 means that the search came and began with the expected
    // request line.
    EXPECT_EQ(searches.load(), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].name, "real");
    EXPECT_EQ(found[0].p2p_port, 0x2198);
}

}  // namespace
