// Links across network namespaces: a LAN, and a client and a device each
// behind a NAT with the rendezvous server outside; hole punching and
// simultaneous open between port-preserving NATs, the fallback when one NAT
// is symmetric, and the port mapping that the real miniupnpd on the NAT
// keeps for the client.
#include <gtest/gtest.h>

#include <unistd.h>
#include <ostream>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "halvex/kvp2p.h"
#include "halvex/link/client_state.h"
#include "link_fixture.h"
#include "tests/support/network_lab.h"
#include "tests/support/wait.h"
#include "tools/netlab/lab.h"

namespace {

using namespace halvex_link_test;
using netlab::Lab;
using netlab::LabOptions;
using netlab::NatBehaviour;
namespace net = platform::net;

// The serial of the first device; further ones get a suffix, see kLastSerial.
constexpr const char* kNetSerial = "NETDEV000001";
// A command devsim answers with status 0: the power frequency, asked with
// one 32-bit word.
constexpr uint16_t kQueryCommand = 286;
constexpr uint8_t kQueryPayload[4] = {};

std::string bin(const std::string& name) {
    // The programs are taken from the current directory when the variable is not set.
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

// A file that does not exist yet reads as empty text, so a wait can begin before the process has
// created its log.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool wait_for_text(const std::string& path, const std::string& text, uint32_t ms = 15000) {
    // Reads the whole file again on each try, so the text is found whether it was written before
    // or during the wait. False means that the time ran out.
    return test_support::wait_until([&] { return read_file(path).find(text) != std::string::npos; },
                                    ms);
}

// Set-up timings that keep a failing road to a few seconds.
halvex::link::LinkSettings net_settings() {
    halvex::link::LinkSettings s;
    // UPnP is off unless a test turns it on, which the two mapping tests do after starting a
    // gateway service.
    s.upnp = false;
    s.timings.nat_probe_wait_ms = 300;
    s.timings.punch_rounds = 8;
    s.timings.punch_wait_ms = 250;
    s.timings.tcp_open_window_ms = 3000;
    s.timings.tcp_open_wait_ms = 250;
    s.timings.refresh_step_ms = 50;
    return s;
}

// Each test builds its own lab, starts programs inside it and reads their logs. Waits go by log
// text, as the programs are separate processes whose state cannot be asked for directly.
class NetLink : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_NETWORK_LAB(); }
    void TearDown() override {
        // The process handles go first, while their logs and the namespaces they run in still
        // exist; the lab goes last.
        processes_.clear();
        for (const auto& f : logs_)
            std::filesystem::remove(f);
        lab_.reset();
    }

    // Returns a bool so that tests can wrap it in ASSERT_TRUE and stop; the reason is already
    // reported here.
    bool up(const LabOptions& options) {
        std::string error;
        lab_ = Lab::up(options, &error);
        EXPECT_TRUE(lab_) << error;
        return lab_ != nullptr;
    }

    // Needs a lab that is up, because its prefix keeps the logs of different labs apart. Each path
    // is remembered for removal, and the order of the calls is the order in logs_, which LanLink
    // relies on.
    std::string log_path(const std::string& name) {
        const std::string path =
            std::filesystem::temp_directory_path() / (lab_->prefix() + "_" + name + ".log");
        logs_.push_back(path);
        return path;
    }

    // The rendezvous server on the server host, and one devsim with
    // `devices` devices on dev1 registered with it.
    bool start_nat_peers(int devices = 1, std::vector<std::string> device_flags = {}) {
        const std::string server = lab_->value("SERVER_IP");
        const std::string server_log = log_path("rendezvous");
        auto rv =
            lab_->spawn("server",
                        {bin("rendezvous"), "--bind", "0.0.0.0", "--probe", server, "--probe2",
                         lab_->value("SERVER_IP2"), "--log", "--max-seconds", "120"},
                        server_log);
        // The probe line in the log is the sign that the server is up. The device is started only
        // after it, so its registration finds a listener.
        if (!rv || !wait_for_text(server_log, "probe ")) return false;
        // Kept in the fixture, since the server has to go on running after this function returns.
        processes_.push_back(std::move(rv));
        server_ = server;
        std::vector<std::string> argv = {bin("devsim"),
                                         "--no-ctp",
                                         "--p2p",
                                         "--rendezvous",
                                         server + ":8126",
                                         "--serial",
                                         kNetSerial,
                                         "--password",
                                         kPassword,
                                         "--devices",
                                         std::to_string(devices)};
        // The extra flags come last, after the ones that every device gets.
        argv.insert(argv.end(), device_flags.begin(), device_flags.end());
        auto dev = lab_->spawn("dev1", argv, log_path("devsim"));
        if (!dev) return false;
        processes_.push_back(std::move(dev));
        server_log_ = server_log;
        // Waiting for the last serial covers the set when devices register in order; with one
        // device it is that device's own line.
        return wait_for_text(server_log, "registered " + kLastSerial(devices));
    }

    // The suffix starts at 1 with the second device: one device gives NETDEV000001, three give
    // NETDEV000001-2.
    static std::string kLastSerial(int devices) {
        return devices == 1 ? kNetSerial
                            : std::string(kNetSerial) + "-" + std::to_string(devices - 1);
    }

    // Runs `fn` on a thread inside the client's namespace, with the client
    // side started against the server.
    void as_client(const halvex::link::LinkSettings& settings, const std::function<void()>& fn) {
        std::string error;
        ASSERT_TRUE(netlab::run_in_netns(
            lab_->netns("client"),
            [&] {
                // The init has to run on this thread too, because a socket belongs to the network
                // namespace of the thread that opens it. ClientSide is told not to init, since the
                // host comes from the lab and not from the settings; it only installs and clears
                // them.
                ClientSide client(settings, false);
                ASSERT_EQ(KVP2pClientInit(lab_->value("SERVER_IP").c_str(), nullptr), 1);
                fn();
                // Runs before ClientSide clears the settings. An ASSERT that fails inside `fn`
                // leaves only `fn`, so the de-init still happens. When as_client() returns, the
                // client is down, and the mapping tests look at the gateway after that.
                KVP2pClientDeinit();
            },
            &error))
            << error;
    }

    std::unique_ptr<Lab> lab_;
    // Declared after lab_, so that member destruction also drops the processes before the lab.
    std::vector<std::unique_ptr<netlab::Process>> processes_;
    std::vector<std::string> logs_;
    std::string server_log_;
    std::string server_;  // the rendezvous server's address
};

// The device on the LAN: as devsim usually is, or as a device that
// advertises no candidates and connects from ephemeral ports.
class LanLink : public NetLink, public ::testing::WithParamInterface<bool> {};

TEST_P(LanLink, FoundByLookup) {
    // Two device hosts: dev1 is the one looked for, dev2 the one that must not be taken for it.
    ASSERT_TRUE(up(LabOptions::lan(2)));
    const std::string dev1 = lab_->value("DEV1_IP");
    std::vector<std::string> argv = {bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
                                     dev1,          "--p2p",    "--serial",    kNetSerial,
                                     "--password",  kPassword};
    if (GetParam()) argv.push_back("--p2p-ephemeral");
    auto dev = lab_->spawn("dev1", argv, log_path("devsim"));
    ASSERT_TRUE(dev);
    // Another device on the LAN answers every lookup too.
    auto other = lab_->spawn("dev2",
                             {bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
                              lab_->value("DEV2_IP"), "--p2p", "--serial", "OTHERDEV0001"},
                             log_path("other"));
    ASSERT_TRUE(other);
    // logs_[0] belongs to the wanted device and logs_[1] to the other, after the order of the
    // log_path() calls. Both must be ready, or the lookup might succeed only because the other
    // device was not answering yet.
    ASSERT_TRUE(wait_for_text(logs_[0], "p2p port"));
    ASSERT_TRUE(wait_for_text(logs_[1], "p2p port"));
    // No rendezvous server runs in this lab and --no-init leaves the client side unstarted, so the
    // "Local" prefix in front of the serial has to lead to a link by LAN lookup alone.
    const auto r = lab_->run("client",
                             {bin("p2pctl"), "--no-init", "--password", kPassword, "connect",
                              std::string("Local") + kNetSerial},
                             20000);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The address must be dev1's, not merely that of a device that answered. The colon ends it, so
    // a longer address with the same start does not match.
    EXPECT_NE(r.output.find("link LAN peer " + dev1 + ":"), std::string::npos) << r.output;

    const auto wrong = lab_->run("client",
                                 {bin("p2pctl"), "--no-init", "--password", "wrong", "connect",
                                  std::string("Local") + kNetSerial},
                                 20000);
    // The space after 10 keeps results such as 105 and 106 from matching. 10 is also what a wrong
    // password gives on UDP in the loopback tests.
    EXPECT_NE(wrong.output.find("connect failed 10 "), std::string::npos) << wrong.output;
    // Both devices are up and answer lookups, but neither has this serial, so their replies must
    // not be used.
    const auto missing =
        lab_->run("client", {bin("p2pctl"), "--no-init", "connect", "LocalNOSUCHDEVICE"}, 20000);
    EXPECT_NE(missing.output.find("connect failed 106 "), std::string::npos) << missing.output;
}

INSTANTIATE_TEST_SUITE_P(Devices, LanLink, ::testing::Values(false, true), [](const auto& info) {
    return std::string(info.param ? "FromEphemeralPorts" : "Advertising");
});

// The rendezvous server on a host of the LAN and a device that advertises
// no candidates and connects from ephemeral ports: the device reaches the
// client's listener on the server connection's port, and punches to its
// candidates from a port nobody told the client.
TEST_F(NetLink, ServerRoadsToADeviceThatAdvertisesNothing) {
    ASSERT_TRUE(up(LabOptions::lan(2)));
    // The second device host stands in as the server's host, so server, device and client share
    // one LAN with no NAT between them.
    const std::string server = lab_->value("DEV2_IP");
    const std::string server_log = log_path("rendezvous");
    auto rv = lab_->spawn("dev2",
                          {bin("rendezvous"), "--bind", "0.0.0.0", "--probe", server, "--log",
                           "--max-seconds", "120"},
                          server_log);
    ASSERT_TRUE(rv);
    ASSERT_TRUE(wait_for_text(server_log, "probe "));
    auto dev = lab_->spawn("dev1",
                           {bin("devsim"), "--no-ctp", "--p2p", "--p2p-ephemeral", "--rendezvous",
                            server + ":8126", "--serial", kNetSerial, "--password", kPassword},
                           log_path("devsim"));
    ASSERT_TRUE(dev);
    // A connect before this line appears would ask the server for a device it does not know yet.
    ASSERT_TRUE(wait_for_text(server_log, std::string("registered ") + kNetSerial));
    const std::string dev1 = lab_->value("DEV1_IP");
    struct Road {
        const char* type;
        const char* link;
    };
    // p2pctl takes the link type as a number, 10 for UDP and 11 for TCP here. Each run is a new
    // process, so the second road starts with no state left from the first.
    for (const Road& road : {Road{"10", "UDP"}, Road{"11", "TCP"}}) {
        const auto r = lab_->run("client",
                                 {bin("p2pctl"), "--server", server, "--no-upnp", "--password",
                                  kPassword, "--type", road.type, "connect", kNetSerial},
                                 30000);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        // The road and the device's address are checked together. An exit code of 0 alone would
        // not show that the type asked for was the one used.
        EXPECT_NE(r.output.find(std::string("link ") + road.link + " peer " + dev1 + ":"),
                  std::string::npos)
            << r.output;
    }
}

struct NatRoadCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const NatRoadCase& c) { return o << c.name; }
    int link_type;
    // The road the link must report; for UDP_OR_TCP that is UDP, since hole punching works between
    // these two NATs.
    int mode;
};

class NatRoad : public NetLink, public ::testing::WithParamInterface<NatRoadCase> {};

TEST_P(NatRoad, LinksBetweenPortPreservingNats) {
    // The first behaviour is that of the NAT in front of the client, the second that of the
    // device's. Both keep the port, so the port that the server sees is one the other side can
    // reach.
    ASSERT_TRUE(up(LabOptions::nat(NatBehaviour::kCone, NatBehaviour::kCone)));
    ASSERT_TRUE(start_nat_peers());
    // Taken from the lab in host byte order, to compare with the peer's address after ntohl.
    const uint32_t device_public = lab_->address("DEV1_PUBLIC_IP");
    as_client(net_settings(), [&] {
        KVP2pNatInfo info{};
        KVP2pGetNatInfo(&info);
        // The type is read before the connect, so a wrong NAT detection is reported apart from a
        // link that fails.
        EXPECT_EQ(info.nat_type, KVP2P_NAT_BEHIND);
        ScopedConnection c;
        ASSERT_EQ(KVP2pConnCreate(server_.c_str(), kNetSerial, kUser, kPassword, &c.conn,
                                  GetParam().link_type),
                  0);
        EXPECT_EQ(link_mode(c.conn), GetParam().mode);
        KVP2pConnInfo conn_info{};
        KVP2pConnGetInfo(c.conn, &conn_info);
        // The peer has to be the public address of the device's NAT, because the device's own
        // address lies behind it and is not what the client talks to.
        EXPECT_EQ(ntohl(conn_info.peer.sin_addr.s_addr), device_public);
        // Several commands in a row show that the link goes on working after the first exchange.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(
                KVP2pConnExec(c.conn, 0, kQueryCommand, kQueryPayload, sizeof kQueryPayload, 3000),
                0);
        }
    });
}

// The UDP roads rest on hole punching, the TCP road on both sides opening at the same time. All
// three cases run on the same pair of NATs, so only the link type differs.
INSTANTIATE_TEST_SUITE_P(
    Roads, NatRoad,
    ::testing::Values(NatRoadCase{"HolePunching", KVP2P_LINK_TYPE_UDP, KVP2P_LINK_UDP},
                      NatRoadCase{"SimultaneousOpen", KVP2P_LINK_TYPE_TCP, KVP2P_LINK_TCP},
                      NatRoadCase{"UdpFirst", KVP2P_LINK_TYPE_UDP_OR_TCP, KVP2P_LINK_UDP}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetLink, SymmetricNatTriesUdpThenTcpAndEndsWith105) {
    // The client's NAT is the symmetric one. Such a NAT picks a new outside port for each
    // destination, so the port the probe server saw is not the one the device's packets would have
    // to reach.
    ASSERT_TRUE(up(LabOptions::nat(NatBehaviour::kSymmetric, NatBehaviour::kCone)));
    ASSERT_TRUE(start_nat_peers());
    as_client(net_settings(), [&] {
        KVP2pNatInfo info{};
        KVP2pGetNatInfo(&info);
        EXPECT_EQ(info.nat_type, KVP2P_NAT_PORT_CHANGING);
        ScopedConnection c;
        // The result is that of the last attempt: UDP ends without a link, TCP is tried, and it
        // finds none either.
        EXPECT_EQ(KVP2pConnCreate(server_.c_str(), kNetSerial, kUser, kPassword, &c.conn,
                                  KVP2P_LINK_TYPE_UDP_OR_TCP),
                  KVP2P_SETUP_NO_LINK);
        EXPECT_EQ(c.conn, nullptr);
    });
    // Read after the client has stopped, so both requests are in the log by then.
    const std::string log = read_file(server_log_);
    const auto udp = log.find(std::string("request ") + kNetSerial + " mode 2");
    const auto tcp = log.find(std::string("request ") + kNetSerial + " mode 3");
    ASSERT_NE(udp, std::string::npos) << log;
    ASSERT_NE(tcp, std::string::npos) << log;
    // The offsets give the order: the log grows at its end, so the UDP request, mode 2, must stand
    // before the TCP one, mode 3.
    EXPECT_LT(udp, tcp);
}

// The mappings on NAT A as MiniUPnPc's own tool lists them.
std::string gateway_mappings(const Lab& lab) {
    // The tool runs on the client's host, inside the NAT, and asks the same gateway that the
    // client maps on.
    return lab.run("client", {"upnpc", "-l"}, 20000).output;
}

bool lists(const std::string& mappings, uint16_t port, const char* protocol,
           const std::string& client) {
    std::istringstream lines(mappings);
    std::string line;
    const std::string want = std::to_string(port) + "->" + client + ":" + std::to_string(port);
    while (std::getline(lines, line)) {
        // Protocol and mapping must stand on one line; otherwise the TCP entry of a port could
        // pass for its UDP entry.
        if (line.find(protocol) != std::string::npos && line.find(want) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(NetLink, UpnpMappingMadeOnTheGatewayAndRemovedAtDeinit) {
    ASSERT_TRUE(up(LabOptions::nat(NatBehaviour::kCone, NatBehaviour::kCone)));
    std::string error;
    // The gateway service has to run before the client's init, which is when the client starts to
    // look for it.
    ASSERT_TRUE(lab_->start_upnp("nata", &error)) << error;
    ASSERT_TRUE(start_nat_peers());
    const std::string client_ip = lab_->value("CLIENT_IP");
    // Works out the port the client is expected to choose: 20000 plus the low 12 bits of its
    // address, so between 20000 and 24095. An address ending in 10.11 gives 20000 + 0xA0B = 22571.
    // If the client's rule changes, this line and its twin in the next test must follow.
    const uint16_t port = static_cast<uint16_t>(20000 + (lab_->address("CLIENT_IP") & 0xFFF));
    auto settings = net_settings();
    settings.upnp = true;
    std::string while_up;
    as_client(settings, [&] {
        KVP2pNatInfo info{};
        // The init returns before the mapping is there, so the test asks again for up to 20
        // seconds. The result of the wait is not used, because the ASSERT below checks the same
        // condition.
        test_support::wait_until(
            [&] {
                KVP2pGetNatInfo(&info);
                return info.upnp_mapped == 1;
            },
            20000);
        ASSERT_EQ(info.upnp_mapped, 1);
        // Port-preserving NAT: the probe server saw the gateway's address.
        EXPECT_EQ(info.upnp_address_differs, 0);
        EXPECT_EQ(halvex::link::ClientState::instance().mapped_port(), port);
        // The list has to be taken inside the callback, because the de-init that follows it
        // removes the mappings.
        while_up = gateway_mappings(*lab_);
        // The mapped port is offered to the device and the link still comes up.
        ScopedConnection c;
        EXPECT_EQ(KVP2pConnCreate(server_.c_str(), kNetSerial, kUser, kPassword, &c.conn,
                                  KVP2P_LINK_TYPE_UDP),
                  0);
    });
    // The client needs the port in both protocols, one for each kind of link, so both entries are
    // checked while it runs and both must be gone afterwards.
    EXPECT_TRUE(lists(while_up, port, "TCP", client_ip)) << while_up;
    EXPECT_TRUE(lists(while_up, port, "UDP", client_ip)) << while_up;
    const std::string after = gateway_mappings(*lab_);
    EXPECT_FALSE(lists(after, port, "TCP", client_ip)) << after;
    EXPECT_FALSE(lists(after, port, "UDP", client_ip)) << after;
}

// Another host of the client's LAN holds the client's port on the gateway:
// the client maps the next port and leaves the other host's mapping alone,
// also at de-init.
TEST_F(NetLink, UpnpPortHeldByAnotherHostIsLeftAlone) {
    ASSERT_TRUE(up(LabOptions::nat(NatBehaviour::kCone, NatBehaviour::kCone)));
    std::string error;
    ASSERT_TRUE(lab_->start_upnp("nata", &error)) << error;
    const std::string client_ip = lab_->value("CLIENT_IP");
    // An address in the same /24 as the client's. It is added to the client's interface below and
    // serves as the other host.
    const std::string other_ip = "192.168.10.11";
    const uint16_t port = static_cast<uint16_t>(20000 + (lab_->address("CLIENT_IP") & 0xFFF));
    // The other host is a second address of the client's namespace; the
    // gateway only maps for the address a request comes from.
    auto run = [&](std::vector<std::string> argv) {
        // A set-up command that fails is reported together with its output, but the test goes on
        // to the check of the mapping below.
        const auto r = lab_->run("client", argv, 20000);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        return r.output;
    };
    run({"ip", "addr", "add", other_ip + "/24", "dev", "eth0"});
    // `src` sets the address that packets to the LAN leave from, so the gateway takes the next
    // request as coming from the other host. The route is switched back before the client starts,
    // or its own mappings would be asked for under the wrong address.
    run({"ip", "route", "replace", "192.168.10.0/24", "dev", "eth0", "src", other_ip});
    run({"upnpc", "-a", other_ip, std::to_string(port), std::to_string(port), "TCP"});
    run({"ip", "route", "replace", "192.168.10.0/24", "dev", "eth0", "src", client_ip});
    // Without this entry the client would find its first port free, and the checks below would say
    // nothing about a conflict.
    ASSERT_TRUE(lists(gateway_mappings(*lab_), port, "TCP", other_ip));

    ASSERT_TRUE(start_nat_peers());
    auto settings = net_settings();
    settings.upnp = true;
    std::string while_up;
    as_client(settings, [&] {
        // mapped_port() is 0 until a mapping exists. It is read from the client's state directly,
        // as the test needs the port itself and not only the flag in KVP2pNatInfo.
        test_support::wait_until(
            [] { return halvex::link::ClientState::instance().mapped_port() != 0; }, 20000);
        // The other host holds only the TCP side of `port`. The client must still move both
        // protocols on together, which is why UDP is also looked for at port + 1.
        EXPECT_EQ(halvex::link::ClientState::instance().mapped_port(), port + 1);
        while_up = gateway_mappings(*lab_);
    });
    // The first entry must still point to the other host, so the client has not taken it over
    // while running.
    EXPECT_TRUE(lists(while_up, port, "TCP", other_ip)) << while_up;
    EXPECT_TRUE(lists(while_up, port + 1, "TCP", client_ip)) << while_up;
    EXPECT_TRUE(lists(while_up, port + 1, "UDP", client_ip)) << while_up;
    // Taken after the de-init: the client's two entries have to be gone and the other host's has
    // to remain, so the removal must go by what the client mapped itself and not by its first
    // choice of port.
    const std::string after = gateway_mappings(*lab_);
    EXPECT_TRUE(lists(after, port, "TCP", other_ip)) << after;
    EXPECT_FALSE(lists(after, port + 1, "TCP", client_ip)) << after;
    EXPECT_FALSE(lists(after, port + 1, "UDP", client_ip)) << after;
}

}  // namespace
