// The LAN helpers that need no network: the proposed address, the command
// text, and the plain-socket "iwlist" exchange against a loopback server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "corvane/lan/ctp_command.h"
#include "corvane/lan/lan_address.h"
#include "corvane/lan/local_network.h"
#include "platform/base/net.h"

namespace {

namespace net = platform::net;
using namespace corvane::lan;

TEST(LanProposal, TheLastCharacterBecomesThreeOrNine) {
    EXPECT_EQ(ProposeDeviceAddress("192.168.1.13"), "192.168.1.19");
    EXPECT_EQ(ProposeDeviceAddress("192.168.1.10"), "192.168.1.13");
    EXPECT_EQ(ProposeDeviceAddress(""), "");
}

TEST(LanProposal, TheLastUsableAdapterGatewayAndNameServersAreProposed) {
    using platform::netif::InterfaceAddress;
    const std::vector<InterfaceAddress> adapters = {
        {"eth0", 0xC0A8010Du, 0xFFFFFF00u, true, false},   // 192.168.1.13/24
        {"wlan0", 0x0A00000Au, 0xFF000000u, true, false},  // 10.0.0.10/8
        {"lo", 0x7F000001u, 0xFF000000u, true, true},
        {"eth1", 0xAC100005u, 0xFFFF0000u, false, false},  // down
    };
    // Only IPv4 name servers are kept, in file order. The first two are proposed and the third is
    // left out.
    const std::vector<std::string> dns = ParseNameServers(
        "# resolv\nnameserver 9.9.9.9\nsearch lan\nnameserver ::1\n"
        "nameserver 1.1.1.1\nnameserver 8.8.8.8\n");
    ASSERT_EQ(dns, (std::vector<std::string>{"9.9.9.9", "1.1.1.1", "8.8.8.8"}));
    const ProposedAddress p = ProposeAddress(adapters, 0x0A000001u, dns);
    EXPECT_EQ(p.address, "10.0.0.13");
    EXPECT_EQ(p.netmask, "255.0.0.0");
    EXPECT_EQ(p.gateway, "10.0.0.1");
    EXPECT_EQ(p.first_dns, "9.9.9.9");
    EXPECT_EQ(p.second_dns, "1.1.1.1");
    const ProposedAddress none = ProposeAddress({}, 0, {});
    EXPECT_EQ(none.address, "");
    EXPECT_EQ(none.gateway, "");
}

TEST(LanCommand, DhcpIsSentWithTheAddressTextsAllTheSame) {
    LanAddressRecord r{};
    std::strcpy(r.address, "10.1.2.3");
    std::strcpy(r.netmask, "255.0.0.0");
    std::strcpy(r.gateway, "10.0.0.1");
    std::strcpy(r.first_dns, "10.0.0.53");
    std::strcpy(r.second_dns, "0.0.0.0");
    r.dhcp = 1;
    EXPECT_EQ(FormatLanAddressCommand(r, "AB12", "0.0.0.0"),
              "CMD * AB12 CTP/1.0\r\n -ip 10.1.2.3\r\n -netmask 255.0.0.0\r\n -gateway "
              "10.0.0.1\r\n -mdns 10.0.0.53\r\n -sdns 0.0.0.0\r\n -dhcp 1\r\nFrom 0.0.0.0\r\n\r\n");
    // A serial that would add lines, or an address field that is not one.
    EXPECT_EQ(FormatLanAddressCommand(r, "AB\r\n -ip 1.2.3.4", "0.0.0.0"), "");
    EXPECT_EQ(FormatLanAddressCommand(r, "", "0.0.0.0"), "");
    // 300 does not fit in one byte of an address. This case comes last because the record stays
    // spoiled, and the serial cases above would then be refused for the wrong reason.
    std::strcpy(r.gateway, "10.0.0.300");
    EXPECT_EQ(FormatLanAddressCommand(r, "AB12", "0.0.0.0"), "");
}

// A loopback server that reads one request and answers with `replies`, one
// send each.
struct OneShotServer {
    // The socket is already listening when the constructor returns, so connect() cannot come too
    // early. The thread keeps a pointer to this object, which must therefore stay in place until
    // the thread is joined.
    explicit OneShotServer(std::vector<std::string> replies) {
        listener = net::tcp_socket();
        net::set_reuse(listener, false);
        EXPECT_EQ(net::bind_to(listener, {net::kLoopback, 0}), 0);
        EXPECT_EQ(net::listen_on(listener, 1), 0);
        port = net::local_endpoint(listener)->port;
        thread = std::thread([this, replies = std::move(replies)] {
            net::Endpoint from;
            net::Socket peer = net::accept_with_timeout(listener, 5000, &from);
            if (!peer) return;
            char buffer[2048];
            if (net::poll_readable(peer.fd(), 5000) <= 0) return;
            const ssize_t n = net::recv_some(peer, buffer, sizeof buffer);
            if (n > 0) request.assign(buffer, static_cast<size_t>(n));
            for (const std::string& reply : replies) {
                net::send_all(peer, reply.data(), reply.size(), 1000);
                // Each reply in its own read of the client.
                net::poll_readable(peer.fd(), 100);
            }
            // Holds the connection open until the client closes it or 1.5 s pass. In the Silence
            // case the client thus meets its own 500 ms timeout and not a closed connection.
            net::poll_readable(peer.fd(), 1500);
        });
    }
    // Joining a thread twice throws, so a test that joins earlier has to put a fresh thread in its
    // place.
    ~OneShotServer() { thread.join(); }
    net::Socket connect() {
        net::Socket s = net::tcp_socket();
        EXPECT_EQ(net::connect_with_timeout(s, {net::kLoopback, port}, 2000), 0);
        return s;
    }
    net::Socket listener;
    uint16_t port = 0;
    // Written by the server's thread; read it only after joining.
    std::string request;
    std::thread thread;
};

struct IwlistCase {
    const char* name;
    std::vector<std::string> replies;
    int32_t result;
    const char* text;
};

TEST(Iwlist, RepliesGiveTheirResultAndText) {
    // 200 gives 0, and another final status gives its own code. Retry-After goes into the upper 16
    // bits: 7 and 503 make 7 * 65536 + 503 = 459255. An interim 100 is skipped, a first line that
    // is not a valid CTP status gives 3, and a timeout gives 1.
    const IwlistCase cases[] = {
        {"Ok", {"CTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nssid=home"}, 0, "ssid=home"},
        {"InterimFirst", {"CTP/1.0 100 Continue\r\n\r\n", "CTP/1.0 200 OK\r\n\r\nnets"}, 0, "nets"},
        {"Busy", {"CTP/1.0 503 Busy\r\nRetry-After: 7\r\n\r\n"}, (7 << 16) | 503, ""},
        {"Refused", {"CTP/1.0 401 No\r\n\r\n"}, 401, ""},
        {"NoStatusLine", {"HTTP/1.1 200 OK\r\n\r\n"}, 3, ""},
        {"CodeOutOfRange", {"CTP/1.0 700 What\r\n\r\n"}, 3, ""},
        {"HeadersWithoutEnd", {"CTP/1.0 200 OK\r\nContent-Length: 3\r\n"}, 0, ""},
        {"Silence", {}, 1, "Timeout"},
    };
    for (const IwlistCase& c : cases) {
        SCOPED_TRACE(c.name);
        OneShotServer server(c.replies);
        net::Socket s = server.connect();
        // Goes out as the command's body, nine characters and so Content-Length 9, and comes back
        // holding the reply's body.
        std::string text = "-if wlan0";
        EXPECT_EQ(CtpSendCommand(s, text, 500), c.result);
        EXPECT_EQ(text, c.text);
        // Closing ends the server's last wait at once, so the join need not sit out the 1.5 s.
        s.close();
        server.thread.join();
        server.thread = std::thread([] {});
        EXPECT_EQ(server.request, "CMD iwlist CTP/1.0\r\nContent-Length: 9\r\n\r\n-if wlan0");
    }
}

// An empty body leaves out the Content-Length line altogether, rather than sending a length of 0.
TEST(Iwlist, AnEmptyBodySendsNoLength) {
    OneShotServer server({"CTP/1.0 200 OK\r\n\r\n"});
    net::Socket s = server.connect();
    std::string text;
    EXPECT_EQ(CtpSendCommand(s, text, 500), 0);
    s.close();
    server.thread.join();
    server.thread = std::thread([] {});
    EXPECT_EQ(server.request, "CMD iwlist CTP/1.0\r\n\r\n");
}

}  // namespace
