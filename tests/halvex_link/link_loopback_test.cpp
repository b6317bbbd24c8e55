// Whole links on loopback: the client side against the rendezvous server,
// the NAT probe server and devsim's P2P side, in-process. Every road, the
// fallback from UDP to TCP, and the result of each failure of the server
// and of the device.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "halvex/kvp2p.h"
#include "link_fixture.h"

namespace {

using namespace halvex_link_test;

// The peers are a member, so each test gets its own set and they outlive the locals of the test
// body. Tests declare ClientSide before their ScopedConnection: at the end of the scope the
// connection goes first, then the client side, then the servers.
class LoopbackLink : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE can only be used in such a function. The defaults give one
    // device that answers and a probe server that does too.
    void start_peers(devsim::P2pConfig device = LoopbackPeers::device_config(),
                     bool probe_silent = false) {
        std::string error;
        ASSERT_TRUE(peers_.start(1, device, probe_silent, &error)) << error;
    }

    // Returns the result of the set-up, 0 for a link, and leaves the connection in `out`, which
    // destroys it. The server host is null here, so the link goes by way of the server the client
    // side was started with.
    int connect(int link_type, ScopedConnection* out, const char* password = kPassword,
                const char* id = kSerial) {
        return KVP2pConnCreate(nullptr, id, kUser, password, &out->conn, link_type);
    }

    LoopbackPeers peers_;
};

struct RoadCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const RoadCase& c) { return o << c.name; }
    int link_type;
    // The road the link must end on, which may differ from the one asked for: UDP_OR_TCP has to
    // report plain UDP when UDP works.
    int mode;
    // A device that advertises no candidates and connects from ephemeral
    // ports, as one behind a NAT that changes ports does.
    bool ephemeral = false;
};

class LoopbackRoad : public LoopbackLink, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(LoopbackRoad, LinksAndCarriesACommand) {
    auto device = LoopbackPeers::device_config();
    device.ephemeral = GetParam().ephemeral;
    start_peers(device);
    ClientSide client(peers_.client_settings());
    ASSERT_EQ(client.init_result(), 1);
    ScopedConnection c;
    ASSERT_EQ(connect(GetParam().link_type, &c), 0);
    ASSERT_NE(c.conn, nullptr);
    // The mode is read from the open connection and not inferred from the type that was asked for.
    EXPECT_EQ(link_mode(c.conn), GetParam().mode);
    KVP2pConnInfo info{};
    KVP2pConnGetInfo(c.conn, &info);
    // sin_addr is in network byte order and kLoopback in host order, hence the ntohl.
    EXPECT_EQ(ntohl(info.peer.sin_addr.s_addr), platform::net::kLoopback);
    // The device's handler answers every command with status 0.
    const uint8_t request[4] = {1, 2, 3, 4};
    // One command carries four bytes and the next none at all, with a null pointer and size 0;
    // both forms must get through.
    EXPECT_EQ(KVP2pConnExec(c.conn, 0, 300, request, sizeof request, 3000), 0);
    EXPECT_EQ(KVP2pConnExec(c.conn, 0, 301, nullptr, 0, 3000), 0);
    // One connect must leave one link on the device. In the UDP-first cases a 2 would mean that
    // TCP had been opened as well.
    EXPECT_EQ(peers_.devices()->links_made(), 1);
}

// AnyOtherType passes 5, which is none of the named types, and must still end on UDP. The case
// names become test names, so they keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Roads, LoopbackRoad,
    ::testing::Values(RoadCase{"Udp", KVP2P_LINK_TYPE_UDP, KVP2P_LINK_UDP},
                      RoadCase{"Tcp", KVP2P_LINK_TYPE_TCP, KVP2P_LINK_TCP},
                      RoadCase{"UdpFirst", KVP2P_LINK_TYPE_UDP_OR_TCP, KVP2P_LINK_UDP},
                      RoadCase{"AnyOtherType", 5, KVP2P_LINK_UDP},
                      RoadCase{"UdpFromEphemeralPorts", KVP2P_LINK_TYPE_UDP, KVP2P_LINK_UDP, true},
                      RoadCase{"TcpFromEphemeralPorts", KVP2P_LINK_TYPE_TCP, KVP2P_LINK_TCP, true},
                      RoadCase{"UdpFirstFromEphemeralPorts", KVP2P_LINK_TYPE_UDP_OR_TCP,
                               KVP2P_LINK_UDP, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopbackLink, UdpThatFindsNoRoadFallsBackToTcp) {
    auto device = LoopbackPeers::device_config();
    // Everything but the device's UDP side works, so the first attempt has to run out before TCP
    // is tried.
    device.faults = devsim::kP2pFaultNoUdp;
    start_peers(device);
    ClientSide client(peers_.client_settings());
    ScopedConnection c;
    ASSERT_EQ(connect(KVP2P_LINK_TYPE_UDP_OR_TCP, &c), 0);
    EXPECT_EQ(link_mode(c.conn), KVP2P_LINK_TCP);
    // Each road asks the server anew: one request for the UDP attempt and one for TCP. The count
    // is taken here because the connect below adds a request of its own.
    EXPECT_EQ(peers_.server().requests(), 2);

    ScopedConnection udp_only;
    // The same device fails when only UDP is allowed, which shows that the link above came from
    // the fallback and not from a UDP road that worked after all.
    EXPECT_EQ(connect(KVP2P_LINK_TYPE_UDP, &udp_only), KVP2P_SETUP_NO_LINK);
    EXPECT_EQ(udp_only.conn, nullptr);
}

TEST_F(LoopbackLink, ManyLinksToOneDeviceAtOnce) {
    start_peers();
    ClientSide client(peers_.client_settings());
    // All three links are open before the first command goes out. A later set-up that broke an
    // earlier link, or a command that went astray between links, would fail one of the calls
    // below.
    ScopedConnection a, b, t;
    ASSERT_EQ(connect(KVP2P_LINK_TYPE_UDP, &a), 0);
    ASSERT_EQ(connect(KVP2P_LINK_TYPE_UDP, &b), 0);
    ASSERT_EQ(connect(KVP2P_LINK_TYPE_TCP, &t), 0);
    for (P2pConnection* conn : {a.conn, b.conn, t.conn}) {
        EXPECT_EQ(KVP2pConnExec(conn, 0, 300, nullptr, 0, 3000), 0);
    }
}

TEST_F(LoopbackLink, ManyLinksAtOnceToADeviceThatAdvertisesNothing) {
    auto device = LoopbackPeers::device_config();
    // The device connects from ports it did not advertise, so three links to one address have to
    // be told apart without knowing their ports beforehand.
    device.ephemeral = true;
    start_peers(device);
    ClientSide client(peers_.client_settings());
    ScopedConnection a, b, t;
    ASSERT_EQ(connect(KVP2P_LINK_TYPE_UDP, &a), 0);
    ASSERT_EQ(connect(KVP2P_LINK_TYPE_UDP, &b), 0);
    ASSERT_EQ(connect(KVP2P_LINK_TYPE_TCP, &t), 0);
    for (P2pConnection* conn : {a.conn, b.conn, t.conn}) {
        EXPECT_EQ(KVP2pConnExec(conn, 0, 300, nullptr, 0, 3000), 0);
    }
}

// What the device does with the punch, and what the client ends with.
struct DeviceFaultCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const DeviceFaultCase& c) {
        return o << c.name;
    }
    // One of devsim::kP2pFault*, or 0 for a device that behaves normally. The wrong-password cases
    // use 0, since the device's ordinary check is what refuses them.
    uint32_t faults;
    const char* password;
    int link_type;
    // What KVP2pConnCreate must return; 0 stands for a working link.
    int result;
    bool ephemeral = false;
};

class DeviceFault : public LoopbackLink, public ::testing::WithParamInterface<DeviceFaultCase> {};

TEST_P(DeviceFault, EndsWithTheRightResult) {
    const auto& c = GetParam();
    auto device = LoopbackPeers::device_config();
    device.faults = c.faults;
    device.ephemeral = c.ephemeral;
    start_peers(device);
    ClientSide client(peers_.client_settings());
    ScopedConnection conn;
    EXPECT_EQ(connect(c.link_type, &conn, c.password), c.result);
    // The connection must be set exactly when the result is 0, so a failed set-up may not hand out
    // a half-made one.
    EXPECT_EQ(conn.conn != nullptr, c.result == 0);
    // For the forged refusals this shows that the link carries commands, and not merely that the
    // set-up returned 0.
    if (c.result == 0) {
        EXPECT_EQ(KVP2pConnExec(conn.conn, 0, 300, nullptr, 0, 3000), 0);
    }
}

// The same wrong password gives PUNCH_REFUSED on TCP but 10 on UDP, so the two roads need separate
// cases. An accept for another session must not count, and the attempt ends as if no link was
// found. A forged refusal must not count either, and the real answer after it still makes the
// link.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceFault,
    ::testing::Values(DeviceFaultCase{"WrongPasswordOnTcp", 0, "nope", KVP2P_LINK_TYPE_TCP,
                                      KVP2P_SETUP_PUNCH_REFUSED},
                      DeviceFaultCase{"WrongPasswordOnUdp", 0, "nope", KVP2P_LINK_TYPE_UDP, 10},
                      // A refusal ends the UDP attempt; only 105 leads to TCP.
                      DeviceFaultCase{"RefusedOnUdpNoFallback", devsim::kP2pFaultRefuse, kPassword,
                                      KVP2P_LINK_TYPE_UDP_OR_TCP, 10},
                      DeviceFaultCase{"AcceptOfAnotherSessionUdp", devsim::kP2pFaultWrongSession,
                                      kPassword, KVP2P_LINK_TYPE_UDP, KVP2P_SETUP_NO_LINK},
                      DeviceFaultCase{"AcceptOfAnotherSessionTcp", devsim::kP2pFaultWrongSession,
                                      kPassword, KVP2P_LINK_TYPE_TCP, KVP2P_SETUP_NO_LINK},
                      DeviceFaultCase{"ForgedRefusalFirstUdp", devsim::kP2pFaultForgedRefusal,
                                      kPassword, KVP2P_LINK_TYPE_UDP, 0},
                      DeviceFaultCase{"ForgedRefusalFirstTcp", devsim::kP2pFaultForgedRefusal,
                                      kPassword, KVP2P_LINK_TYPE_TCP, 0},
                      DeviceFaultCase{"SilentDevice", devsim::kP2pFaultNoAnswer, kPassword,
                                      KVP2P_LINK_TYPE_UDP_OR_TCP, KVP2P_SETUP_NO_LINK},
                      DeviceFaultCase{"WrongPasswordOnTcpFromEphemeralPorts", 0, "nope",
                                      KVP2P_LINK_TYPE_TCP, KVP2P_SETUP_PUNCH_REFUSED, true},
                      DeviceFaultCase{"WrongPasswordOnUdpFromEphemeralPorts", 0, "nope",
                                      KVP2P_LINK_TYPE_UDP, 10, true},
                      DeviceFaultCase{"AcceptOfAnotherSessionFromEphemeralPorts",
                                      devsim::kP2pFaultWrongSession, kPassword,
                                      KVP2P_LINK_TYPE_UDP_OR_TCP, KVP2P_SETUP_NO_LINK, true},
                      DeviceFaultCase{"ForgedRefusalFirstFromEphemeralPorts",
                                      devsim::kP2pFaultForgedRefusal, kPassword,
                                      KVP2P_LINK_TYPE_UDP_OR_TCP, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the rendezvous server does with the request.
struct ServerFaultCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const ServerFaultCase& c) {
        return o << c.name;
    }
    rendezvous::ServerFault fault;
    // The result expected on both roads, since the loop in the test runs UDP and TCP against the
    // same fault.
    int result;
};

// Inside this namespace the plain name means this test class, so the enum has to be written
// rendezvous::ServerFault.
class ServerFault : public LoopbackLink, public ::testing::WithParamInterface<ServerFaultCase> {};

TEST_P(ServerFault, EndsWithTheRightResult) {
    const auto& c = GetParam();
    start_peers();
    // Set only after start_peers() returned, because that call waits for the device to register
    // with this same server.
    peers_.server().set_fault(c.fault);
    auto settings = peers_.client_settings();
    // The fixture allows the server 30000 ms, which would stretch the silent case to a minute over
    // its two connects. At 500 ms each it takes about a second.
    settings.timings.server_answer_ms = 500;
    ClientSide client(settings);
    for (int type : {KVP2P_LINK_TYPE_UDP, KVP2P_LINK_TYPE_TCP}) {
        ScopedConnection conn;
        // The link type is printed on failure because the loop gives both roads the same check.
        EXPECT_EQ(connect(type, &conn), c.result) << type;
        EXPECT_EQ(conn.conn, nullptr);
    }
}

// A silent server and one that closes are kept apart: the first ends in the timeout result, the
// second in its own, although no answer comes in either case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerFault,
    ::testing::Values(
        ServerFaultCase{"Silent", rendezvous::ServerFault::kSilent, KVP2P_SETUP_SERVER_TIMEOUT},
        ServerFaultCase{"Closes", rendezvous::ServerFault::kClose, KVP2P_SETUP_SERVER_CLOSED},
        ServerFaultCase{"WrongCommand", rendezvous::ServerFault::kWrongCommand,
                        KVP2P_SETUP_BAD_REPLY},
        ServerFaultCase{"Refuses", rendezvous::ServerFault::kRefuse, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopbackLink, ARefusalOfTheServerIsNotFollowedByTcp) {
    start_peers();
    peers_.server().set_fault(rendezvous::ServerFault::kRefuse);
    ClientSide client(peers_.client_settings());
    ScopedConnection conn;
    EXPECT_EQ(connect(KVP2P_LINK_TYPE_UDP_OR_TCP, &conn), 5);
    // One request means that the TCP attempt was not made. A UDP road that finds no link gives 2
    // in the fallback test above.
    EXPECT_EQ(peers_.server().requests(), 1);
}

TEST_F(LoopbackLink, UnknownDeviceIsTheServersStatus) {
    start_peers();
    ClientSide client(peers_.client_settings());
    ScopedConnection conn;
    // The result is compared with the server's own constant: its status reaches the caller without
    // being turned into a KVP2P_SETUP_* value.
    EXPECT_EQ(connect(KVP2P_LINK_TYPE_UDP, &conn, kPassword, "NOSUCHDEVICE"),
              rendezvous::kStatusDeviceOffline);
}

TEST_F(LoopbackLink, ServerNotListeningIsUnreachable) {
    start_peers();
    // The settings are taken while the server still runs, so that they hold the port it listened
    // on. After stop() nothing answers there. The fixture's destructor calls stop() a second time,
    // which the service has to allow.
    auto settings = peers_.client_settings();
    peers_.server().stop();
    ClientSide client(settings);
    ScopedConnection conn;
    // Both connects share `conn`, which works because neither is expected to fill it.
    EXPECT_EQ(connect(KVP2P_LINK_TYPE_UDP_OR_TCP, &conn), KVP2P_SETUP_SERVER_UNREACHABLE);
    EXPECT_EQ(connect(KVP2P_LINK_TYPE_TCP, &conn), KVP2P_SETUP_SERVER_UNREACHABLE);
}

TEST_F(LoopbackLink, SilentProbeServerLeavesTypeZeroAndUdpEndsWithNoAnswer) {
    start_peers(LoopbackPeers::device_config(), /*probe_silent=*/true);
    ClientSide client(peers_.client_settings());
    // The init still returns 1 when the probe server stays silent; the missing answer shows only
    // in the NAT type and in UDP set-ups.
    ASSERT_EQ(client.init_result(), 1);
    KVP2pNatInfo info{};
    // A marker: the call must leave this field as it found it, so 77 has to come back out.
    info.reserved = 77;
    ASSERT_EQ(KVP2pGetNatInfo(&info), 0);
    EXPECT_EQ(info.nat_type, KVP2P_NAT_UNKNOWN);
    EXPECT_EQ(info.upnp_mapped, 0);
    EXPECT_EQ(info.reserved, 77);
    ScopedConnection conn;
    // The rendezvous server and the device are both up, so it is the missing probe answer that
    // ends this attempt.
    EXPECT_EQ(connect(KVP2P_LINK_TYPE_UDP, &conn), KVP2P_SETUP_NO_ANSWER);
    // TCP needs no probe.
    EXPECT_EQ(connect(KVP2P_LINK_TYPE_TCP, &conn), 0);
}

TEST_F(LoopbackLink, OwnAddressMeansAnOpenNat) {
    start_peers();
    // client_settings() lists loopback as the client's own address. The probe server sees the
    // client under that same address, so no NAT lies between them.
    ClientSide client(peers_.client_settings());
    KVP2pNatInfo info{};
    ASSERT_EQ(KVP2pGetNatInfo(&info), 0);
    EXPECT_EQ(info.nat_type, KVP2P_NAT_OPEN);
    EXPECT_EQ(info.port_step, 0);
}

TEST_F(LoopbackLink, StartAndStop) {
    start_peers(LoopbackPeers::device_config());
    auto settings = peers_.client_settings();
    // With the host cleared, an empty argument to the init has no setting to fall back on.
    settings.rendezvous_host.clear();
    {
        // `false` leaves the init and de-init to the calls below; the object only installs the
        // settings and clears them at the end of the block.
        ClientSide client(settings, false);
        // No server host given and none set: nothing to resolve.
        EXPECT_EQ(KVP2pClientInit("", nullptr), 0);
        // The return value tells whether there was anything to stop: 0 after the failed init,
        // nonzero once after a successful one, and 0 again for the repeat.
        EXPECT_EQ(KVP2pClientDeinit(), 0);
        EXPECT_EQ(KVP2pClientInit("127.0.0.1", nullptr), 1);
        EXPECT_NE(KVP2pClientDeinit(), 0);
        EXPECT_EQ(KVP2pClientDeinit(), 0);
        // The setting stands in for a missing host.
        settings.rendezvous_host = "127.0.0.1";
        // Changing the local copy has no effect by itself, so it is installed again before the
        // init with a null host reads it.
        halvex::link::set_link_settings(settings);
        EXPECT_EQ(KVP2pClientInit(nullptr, nullptr), 1);
        EXPECT_NE(KVP2pClientDeinit(), 0);
    }
    // The client is stopped by now, so the null check has to work without a running client.
    EXPECT_EQ(KVP2pGetNatInfo(nullptr), KVP2P_ERR_BAD_ARGUMENT);
}

TEST_F(LoopbackLink, ArgumentsThePunchCannotCarryAreRefusedBeforeAnythingIsSent) {
    start_peers();
    ClientSide client(peers_.client_settings());
    // A made-up value that is not null and is not dereferenced. It makes the check for nullptr
    // below meaningful: the call itself must clear the output even when it refuses the arguments.
    P2pConnection* conn = reinterpret_cast<P2pConnection*>(1);
    // The lengths are 33 for the id and 21 for the user, where the values that work elsewhere have
    // 12 and 5 characters.
    const std::string long_id(33, 'D');
    const std::string long_user(21, 'u');
    // Without a place for the connection the call must refuse and not write through the null
    // pointer.
    EXPECT_EQ(KVP2pConnCreate(nullptr, kSerial, kUser, kPassword, nullptr, 10),
              KVP2P_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KVP2pConnCreate(nullptr, nullptr, kUser, kPassword, &conn, 10),
              KVP2P_ERR_BAD_ARGUMENT);
    EXPECT_EQ(conn, nullptr);
    EXPECT_EQ(KVP2pConnCreate(nullptr, "", kUser, kPassword, &conn, 10), KVP2P_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KVP2pConnCreate(nullptr, long_id.c_str(), kUser, kPassword, &conn, 10),
              KVP2P_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KVP2pConnCreate(nullptr, kSerial, long_user.c_str(), kPassword, &conn, 10),
              KVP2P_ERR_BAD_ARGUMENT);
    // The device has registered by now, so registrations do not count as requests, and 0 means
    // that none of the calls above got as far as the server.
    EXPECT_EQ(peers_.server().requests(), 0);
}

}  // namespace
