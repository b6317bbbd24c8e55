// The namespace topologies, proved with real traffic: broadcast on the LAN,
// address and port translation of each NAT kind, UDP hole punching and TCP
// simultaneous open between the NATs, miniupnpd on a NAT, and removal of
// everything afterwards, also after failures.
#include "tools/netlab/lab.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/base/net.h"
#include "tests/support/network_lab.h"

namespace netlab {
namespace {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

// Builds small networks out of Linux namespaces and checks with real datagrams and connections how
// the LAN, the NATs and miniupnpd behave. A test brings a lab up through make(), opens sockets
// inside its hosts and reads from the receiving end which address and port a sender appeared to
// have, which is how translation becomes visible. One thread can play all hosts, because a socket
// stays in the namespace it was created in. The lab lives as long as its unique_ptr, and the
// closing tests keep its prefix to look for leftovers once it is gone. The parameterised fixtures
// add a table of NAT kinds or failure points to the same base.
class LabTest : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_NETWORK_LAB(); }

    // This can only use EXPECT, since ASSERT needs a function returning void. A failed start is
    // therefore reported here with its reason and returned as null, and each caller has to assert
    // the pointer before using it.
    std::unique_ptr<Lab> make(const LabOptions& options) {
        std::string error;
        auto lab = Lab::up(options, &error);
        EXPECT_TRUE(lab) << error;
        return lab;
    }

    // A UDP socket made inside `host`'s namespace, bound to `port` on every
    // address; usable from this thread afterwards.
    static net::Socket udp_in(const Lab& lab, const char* host, uint16_t port,
                              bool broadcast = false) {
        net::Socket s;
        std::string error;
        // Linux ties a socket to the network namespace of the thread that creates it, so creation
        // and bind have to happen inside the callback. The socket is captured by reference and
        // handed out afterwards.
        bool ok = run_in_netns(
            lab.netns(host),
            [&] {
                s = net::udp_socket();
                net::set_reuse(s, false);
                if (broadcast) net::set_broadcast(s, true);
                // Closing on a failed bind turns the error into an invalid socket, which the check
                // after the callback reports with host and port.
                if (net::bind_to(s, {0, port}) < 0) s.close();
            },
            &error);
        EXPECT_TRUE(ok) << error;
        EXPECT_TRUE(s.valid()) << "bind " << host << ":" << port;
        return s;
    }

    // Who sent the next datagram to `s`, within `timeout_ms`.
    static std::optional<net::Endpoint> sender_of_next(const net::Socket& s,
                                                       uint32_t timeout_ms = 3000,
                                                       std::string* text = nullptr) {
        // Polling first bounds the wait, so a lost datagram gives an empty result instead of
        // blocking the test.
        if (net::poll_readable(s.fd(), timeout_ms) != 1) return std::nullopt;
        char buf[256];
        net::Endpoint from;
        ssize_t n = net::recv_from(s, buf, sizeof buf, &from);
        // Zero is not an error for UDP: an empty datagram still has a sender.
        if (n < 0) return std::nullopt;
        if (text) text->assign(buf, static_cast<size_t>(n));
        return from;
    }
};

TEST_F(LabTest, LanBroadcastReachesEveryDevice) {
    auto lab = make(LabOptions::lan(2));
    ASSERT_TRUE(lab);
    // Both devices can use port 7999 because each namespace has its own ports.
    net::Socket dev1 = udp_in(*lab, "dev1", 7999);
    net::Socket dev2 = udp_in(*lab, "dev2", 7999);
    // Linux refuses a send to a broadcast address unless the socket has asked for broadcast, hence
    // the flag. Port 0 lets the kernel choose.
    net::Socket client = udp_in(*lab, "client", 0, true);
    const uint32_t subnet_broadcast = lab->address("LAN_BROADCAST");
    ASSERT_NE(subnet_broadcast, 0u);

    for (uint32_t to : {net::kBroadcast, subnet_broadcast}) {
        ASSERT_EQ(net::send_to(client, "SEARCH", 6, {to, 7999}), 6) << net::format_ipv4(to);
        // Each device is read once after each send, so its queue is empty again before the next
        // address is tried and an answer can't be credited to the wrong one.
        for (auto* dev : {&dev1, &dev2}) {
            std::string text;
            auto from = sender_of_next(*dev, 3000, &text);
            ASSERT_TRUE(from) << "nothing for " << net::format_ipv4(to);
            EXPECT_EQ(from->ip, lab->address("CLIENT_IP"));
            EXPECT_EQ(text, "SEARCH");
        }
    }
}

struct NatCase {
    const char* name;
    NatBehaviour behaviour;
};

void PrintTo(const NatCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface is used because LabTest already derives from Test. TestWithParam would bring
// in a second Test base.
class NatMapping : public LabTest, public ::testing::WithParamInterface<NatCase> {};

// Each side asks four server endpoints (two addresses, two ports) what they
// saw: the NAT's public address always; the inside port kept by the cone
// NAT, a fresh port per destination from the symmetric one.
TEST_P(NatMapping, ServerSeesThePublicAddressAndThePortsTheBehaviourGives) {
    const NatBehaviour b = GetParam().behaviour;
    auto lab = make(LabOptions::nat(b, b));
    ASSERT_TRUE(lab);
    const uint32_t s1 = lab->address("SERVER_IP"), s2 = lab->address("SERVER_IP2");
    // If the two addresses were the same, the second pair of binds would clash and the test would
    // cover only two destinations.
    ASSERT_NE(s1, s2);
    std::vector<net::Socket> servers;
    std::vector<net::Endpoint> endpoints;
    for (uint32_t ip : {s1, s2}) {
        // The two vectors run in parallel: index 0 is s1:3480, 1 is s1:3481, 2 is s2:3480 and 3 is
        // s2:3481.
        for (uint16_t port : {uint16_t{3480}, uint16_t{3481}}) {
            net::Socket s;
            run_in_netns(lab->netns("server"), [&] {
                s = net::udp_socket();
                net::bind_to(s, {ip, port});
            });
            ASSERT_TRUE(s.valid());
            servers.push_back(std::move(s));
            endpoints.push_back({ip, port});
        }
    }
    struct Side {
        const char* host;
        uint16_t port;
        const char* public_key;
    };
    for (Side side :
         {Side{"client", 40001, "NATA_PUBLIC_IP"}, Side{"dev1", 40002, "NATB_PUBLIC_IP"}}) {
        net::Socket s = udp_in(*lab, side.host, side.port);
        std::set<uint16_t> ports;
        // All probes leave from one socket, so the inside address and port stay fixed and only the
        // destination varies. Any change in the port a server sees is the NAT's doing.
        for (size_t i = 0; i < servers.size(); ++i) {
            ASSERT_EQ(net::send_to(s, "probe", 5, endpoints[i]), 5);
            auto seen = sender_of_next(servers[i]);
            ASSERT_TRUE(seen) << side.host << " -> " << endpoints[i].to_string();
            EXPECT_EQ(seen->ip, lab->address(side.public_key)) << side.host;
            // Port 40001 inside must appear as 40001 at all four endpoints.
            if (b == NatBehaviour::kCone) {
                EXPECT_EQ(seen->port, side.port) << side.host;
            }
            ports.insert(seen->port);
        }
        if (b == NatBehaviour::kSymmetric) {
            // Random ports: two of four may collide by chance, three hardly.
            EXPECT_GE(ports.size(), 3u) << side.host;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NatMapping,
                         ::testing::Values(NatCase{"cone", NatBehaviour::kCone},
                                           NatCase{"symmetric", NatBehaviour::kSymmetric}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected result covers both directions at once: either both sides hear each other or neither
// does.
struct PunchCase {
    const char* name;
    NatBehaviour a, b;
    bool succeeds;
};

void PrintTo(const PunchCase& c, std::ostream* os) {
    *os << c.name;
}

class HolePunch : public LabTest, public ::testing::WithParamInterface<PunchCase> {};

// The client and the device learn each other's public endpoint from the
// rendezvous server, then both send to it: the packets cross when both
// NATs keep one mapping for every destination.
TEST_P(HolePunch, SucceedsExactlyWhenBothNatsAreCone) {
    const PunchCase& c = GetParam();
    auto lab = make(LabOptions::nat(c.a, c.b));
    ASSERT_TRUE(lab);
    net::Socket server;
    run_in_netns(lab->netns("server"), [&] {
        server = net::udp_socket();
        net::bind_to(server, {lab->address("SERVER_IP"), 3480});
    });
    ASSERT_TRUE(server.valid());
    net::Socket client = udp_in(*lab, "client", 40001);
    net::Socket device = udp_in(*lab, "dev1", 40002);
    const net::Endpoint rendezvous{lab->address("SERVER_IP"), 3480};
    net::send_to(client, "hello", 5, rendezvous);
    // Each hello is read before the other side sends its own. Both arrive on the same server
    // socket, and this order is what tells the client's public endpoint from the device's.
    auto client_public = sender_of_next(server);
    net::send_to(device, "hello", 5, rendezvous);
    auto device_public = sender_of_next(server);
    ASSERT_TRUE(client_public && device_public);

    // The receive loops below run until the queue is empty, which on a blocking socket would hang
    // instead of ending the round.
    net::set_nonblocking(client, true);
    net::set_nonblocking(device, true);
    bool client_heard = false, device_heard = false;
    // Bounded: 40 rounds of 50 ms.
    for (int round = 0; round < 40 && !(client_heard && device_heard); ++round) {
        // A side's outgoing punch also opens its own NAT for packets from that destination. The
        // first one may reach the far NAT before the far side has sent anything and be lost there,
        // so both sides repeat it every round.
        net::send_to(client, "punch", 5, *device_public);
        net::send_to(device, "punch", 5, *client_public);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        char buf[16];
        net::Endpoint from;
        // Only a packet from the endpoint the server reported counts. A symmetric NAT gives the
        // punch another public port than it gave the hello, so what the rendezvous taught no
        // longer fits.
        while (net::recv_from(client, buf, sizeof buf, &from) > 0)
            client_heard |= from == *device_public;
        while (net::recv_from(device, buf, sizeof buf, &from) > 0)
            device_heard |= from == *client_public;
    }
    // The loop stops early only when both sides have heard, so a pair expected to fail uses up its
    // full 40 x 50 ms = 2 seconds before this is checked.
    EXPECT_EQ(client_heard, c.succeeds);
    EXPECT_EQ(device_heard, c.succeeds);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HolePunch,
    ::testing::Values(PunchCase{"cone_cone", NatBehaviour::kCone, NatBehaviour::kCone, true},
                      PunchCase{"cone_symmetric", NatBehaviour::kCone, NatBehaviour::kSymmetric,
                                false},
                      PunchCase{"symmetric_symmetric", NatBehaviour::kSymmetric,
                                NatBehaviour::kSymmetric, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Both sides connect to each other's public endpoint from the port they
// listen on; the SYNs cross in the NATs and one connection forms.
TEST_F(LabTest, TcpSimultaneousOpenCrossesTwoConeNats) {
    auto lab = make(LabOptions::nat());
    ASSERT_TRUE(lab);
    // The port is bound before connecting, so that the SYN leaves from the port the other side
    // aims at. An ephemeral port would break the match between the two attempts.
    auto tcp_in = [&](const char* host, uint16_t port) {
        net::Socket s;
        run_in_netns(lab->netns(host), [&] {
            s = net::tcp_socket();
            net::set_reuse(s, false);
            if (net::bind_to(s, {0, port}) < 0) s.close();
        });
        return s;
    };
    net::Socket client = tcp_in("client", 40011);
    net::Socket device = tcp_in("dev1", 40012);
    ASSERT_TRUE(client.valid() && device.valid());
    // A blocking connect would wait for an answer before the other side had started. Non-blocking,
    // both attempts are under way together.
    net::set_nonblocking(client, true);
    net::set_nonblocking(device, true);
    auto connect_to = [](const net::Socket& s, net::Endpoint to) {
        sockaddr_in sa = to.to_sockaddr();
        return connect(s.fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    };
    // The cone NATs keep the ports, so each side knows the other's endpoint.
    connect_to(client, {lab->address("NATB_PUBLIC_IP"), 40012});
    // If the first SYN reaches the far NAT too early and gets no answer, TCP sends it again, and
    // by then this connect has opened the way. The 8 second wait below leaves time for that.
    connect_to(device, {lab->address("NATA_PUBLIC_IP"), 40011});
    for (auto* s : {&client, &device}) {
        // Writable means only that the attempt has ended, well or badly. SO_ERROR tells which, and
        // err starts at -1 so that a failed getsockopt isn't taken for success.
        ASSERT_EQ(net::poll_writable(s->fd(), 8000), 1);
        int err = -1;
        socklen_t len = sizeof err;
        getsockopt(s->fd(), SOL_SOCKET, SO_ERROR, &err, &len);
        ASSERT_EQ(err, 0) << strerror(err);
    }
    net::set_nonblocking(client, false);
    net::set_nonblocking(device, false);
    ASSERT_EQ(net::send_all(client, "syn", 3, 5000), 3);
    char buf[3];
    ASSERT_EQ(net::recv_exact(device, buf, 3, 5000), 3);
    EXPECT_EQ(std::string(buf, 3), "syn");
    auto peer = net::peer_endpoint(device);
    ASSERT_TRUE(peer);
    // The device must see the client's public endpoint, which shows that the connection went
    // through NAT A's translation.
    EXPECT_EQ(*peer, (net::Endpoint{lab->address("NATA_PUBLIC_IP"), 40011}));
}

// miniupnpd on NAT A answers the client's discovery (MiniUPnPc's own tool,
// run in the client's namespace), maps a port into its chains, and the
// mapping carries a datagram from outside.
TEST_F(LabTest, MiniupnpdOnANatMapsAPortForTheClient) {
    auto lab = make(LabOptions::nat());
    ASSERT_TRUE(lab);
    std::string error;
    ASSERT_TRUE(lab->start_upnp("nata", &error)) << error;
    EXPECT_EQ(lab->value("NATA_UPNP"), "running");
    const std::string client_ip = lab->value("CLIENT_IP");

    // After -a, upnpc takes the inside address, the inside port, the outside port and the
    // protocol.
    RunResult added = lab->run(
        "client", {"upnpc", "-e", "netlab", "-a", client_ip, "40100", "40100", "UDP"}, 30000);
    ASSERT_EQ(added.exit_code, 0) << added.output;
    // The three texts follow the tool's steps: gateway found on the inside address, public address
    // learned, mapping made. The first one missing shows where it stopped.
    EXPECT_NE(added.output.find("Found valid IGD : http://" + lab->value("NATA_LAN_IP") + ":"),
              std::string::npos)
        << added.output;
    EXPECT_NE(added.output.find("ExternalIPAddress = " + lab->value("NATA_PUBLIC_IP")),
              std::string::npos)
        << added.output;
    EXPECT_NE(added.output.find("is redirected to internal " + client_ip + ":40100"),
              std::string::npos)
        << added.output;

    RunResult rules = lab->run("nata", {"iptables-legacy", "-w", "-S", "MINIUPNPD"});
    // The filter rule names the client's inside address because destination translation happens
    // before forwarding, so the packet has already been rewritten when this chain sees it.
    EXPECT_NE(rules.output.find("-d " + client_ip + "/32 -p udp -m udp --dport 40100 -j ACCEPT"),
              std::string::npos)
        << rules.output;
    rules = lab->run("nata", {"iptables-legacy", "-w", "-t", "nat", "-S", "MINIUPNPD"});
    EXPECT_NE(rules.output.find("--dport 40100 -j DNAT"), std::string::npos) << rules.output;

    net::Socket mapped = udp_in(*lab, "client", 40100);
    net::Socket outside;
    run_in_netns(lab->netns("server"), [&] { outside = net::udp_socket(); });
    // The client has sent nothing from port 40100, so no earlier outgoing traffic can have opened
    // the NAT. Only the port mapping can bring this datagram in.
    net::send_to(outside, "inbound", 7, {lab->address("NATA_PUBLIC_IP"), 40100});
    auto from = sender_of_next(mapped);
    ASSERT_TRUE(from) << "the mapping did not carry the datagram";
    EXPECT_EQ(from->ip, lab->address("SERVER_IP"));

    ASSERT_TRUE(lab->stop_upnp("nata", &error)) << error;
    rules = lab->run("nata", {"iptables-legacy", "-w", "-S"});
    // The whole filter table is listed, so a leftover chain or a leftover jump to it would both
    // show the name.
    EXPECT_EQ(rules.output.find("MINIUPNPD"), std::string::npos) << rules.output;
}

TEST_F(LabTest, DownRemovesNamespacesAndTheirProcesses) {
    std::string prefix;
    // Declared outside the inner block so that the handle outlives the lab and can still be waited
    // on after the takedown.
    std::unique_ptr<Process> sleeper;
    {
        auto lab = make(LabOptions::nat(NatBehaviour::kCone, NatBehaviour::kCone, 2));
        ASSERT_TRUE(lab);
        prefix = lab->prefix();
        ASSERT_TRUE(lab->start_upnp("natb"));
        EXPECT_EQ(Lab::namespaces_with_prefix(prefix).size(),
                  7u);  // switch nata natb server client dev1 dev2
        sleeper = lab->spawn("client", {"sleep", "60"});
        ASSERT_TRUE(sleeper);
    }
    EXPECT_TRUE(Lab::namespaces_with_prefix(prefix).empty());
    // The process would sleep for 60 seconds on its own, so an exit within 5 means that taking the
    // lab down ended it.
    EXPECT_TRUE(sleeper->wait_exit(5000)) << "the lab's process outlived it";
}

TEST_F(LabTest, AnExceptionInTheTestStillTakesTheLabDown) {
    std::string prefix;
    try {
        auto lab = make(LabOptions::lan());
        ASSERT_TRUE(lab);
        // Copied before the throw, as unwinding destroys the lab before the handler is entered.
        prefix = lab->prefix();
        throw std::runtime_error("test failed half-way");
    } catch (const std::runtime_error&) {
    }
    // An empty prefix would mean that the lab never came up, and the search below would then prove
    // nothing.
    ASSERT_FALSE(prefix.empty());
    EXPECT_TRUE(Lab::namespaces_with_prefix(prefix).empty());
}

class HalfBuilt : public LabTest, public ::testing::WithParamInterface<const char*> {};

// The script fails at an injected point: whatever it had made is gone.
TEST_P(HalfBuilt, FailureHalfWayLeavesNothing) {
    const std::string point = GetParam();
    // The prefix is chosen here and not by the script, so leftovers can be looked up although the
    // script failed.
    const std::string prefix = Lab::unique_prefix();
    // rfind with position 0 tests for a leading "lan": "lan-dev2" selects the LAN, while the nat
    // points and "ready" select the NAT topology.
    const char* topology = point.rfind("lan", 0) == 0 ? "lan" : "nat";
    // The script is run directly, with env setting the variable for this one command, so other
    // labs started by this process are not affected.
    RunResult r = run_command({"env", "NETLAB_FAIL_AT=" + point, Lab::script_path(), "up", topology,
                               "--prefix", prefix, "--devices", "2"},
                              kScriptTimeoutMs);
    EXPECT_NE(r.exit_code, 0) << r.output;
    // The exit code alone could come from an unrelated early error. The message shows that the
    // script got as far as the chosen point.
    EXPECT_NE(r.output.find("injected failure at " + point), std::string::npos) << r.output;
    EXPECT_TRUE(Lab::namespaces_with_prefix(prefix).empty());
    // Namespaces are not the only trace: info must fail as well, since a success would mean the
    // script still knows this prefix.
    RunResult info = run_command({Lab::script_path(), "info", prefix}, kScriptTimeoutMs);
    EXPECT_NE(info.exit_code, 0) << "state left behind: " << info.output;
}

INSTANTIATE_TEST_SUITE_P(Points, HalfBuilt,
                         ::testing::Values("lan-dev2", "nat-rules", "nat-hosts", "ready"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name, so "lan-dev2" becomes "lan_dev2".
                             std::string name = info.param;
                             for (auto& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace netlab
