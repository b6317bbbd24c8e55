// Helpers of the core tests: two hosts with a connection between them, and
// a pump that moves a buffer across while the simulated network runs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "halvex/rudp/core.h"
#include "halvex/rudp/packet_header.h"
#include "tests/halvex_rudp/byte_pattern.h"
#include "tests/halvex_rudp/sim_network.h"

namespace halvex::rudp::sim {

inline constexpr uint32_t kIpClient = 0x7F000101;
inline constexpr uint32_t kIpServer = 0x7F000102;
inline constexpr uint16_t kClientPort = 40000;
inline constexpr uint16_t kServerPort = 20000;

using halvex::rudp::testing::pattern;

inline std::vector<uint8_t> header_bytes(uint8_t control, uint8_t window, uint8_t stream,
                                         uint32_t seq, uint32_t ack) {
    std::array<uint8_t, kHeaderSize> b{};
    encode_header(PacketHeader{control, window, stream, seq, ack}, b);
    return {b.begin(), b.end()};
}

inline std::optional<PacketHeader> header_of(const Datagram& d) {
    return decode_header(d.bytes);
}

// A client host and a server host with a listener; `connect()` makes one
// connection and accepts it.
class LinkedHosts {
public:
    explicit LinkedHosts(uint32_t seed = 1, CoreConfig client_config = {},
                         CoreConfig server_config = {})
        : net(seed),
          client(net.add_host(kIpClient, client_config)),
          server(net.add_host(kIpServer, server_config)) {
        client_port = client.open_port(kClientPort);
        server_port = server.open_port(kServerPort);
        listener = server.core().create(server_port);
        EXPECT_EQ(server.core().listen(listener), kOk);
    }

    Endpoint server_endpoint() const { return {kIpServer, kServerPort}; }

    // Connects and accepts; true when both ends are established.
    bool connect(uint32_t max_ms = 15000) {
        conn = client.core().create(client_port);
        if (client.core().connect(conn, server_endpoint()) != kOk) return false;
        const bool up = net.run_until(
            [&] {
                if (accepted <= 0) accepted = server.core().accept(listener, nullptr);
                return accepted > 0 && client.core().connect_progress(conn) == 0;
            },
            max_ms);
        return up;
    }

    Network net;
    Host& client;
    Host& server;
    PortId client_port = 0;
    PortId server_port = 0;
    Handle listener = kNoSocket;
    Handle conn = kNoSocket;      // the client's connection
    Handle accepted = kNoSocket;  // the server's connection
};

// Reads everything available on `socket`, appending per stream.
inline int drain(Core& core, Handle socket, std::array<std::vector<uint8_t>, 2>& got) {
    uint8_t buf[4096];
    for (;;) {
        int stream = -1;
        const int n = core.receive(socket, &stream, buf, sizeof buf);
        if (n <= 0) return n;
        got[stream].insert(got[stream].end(), buf, buf + n);
    }
}

// Sends `data` on `stream` from one end and reads at the other until it has
// all arrived or `max_ms` of virtual time passed. Returns what arrived.
inline std::vector<uint8_t> pump(Network& net, Core& tx, Handle tx_socket, Core& rx,
                                 Handle rx_socket, const std::vector<uint8_t>& data, int stream,
                                 uint32_t max_ms) {
    std::array<std::vector<uint8_t>, 2> got;
    size_t offset = 0;
    net.run_until(
        [&] {
            if (offset < data.size()) {
                const ConstBuffer b{data.data(), data.size()};
                tx.send(tx_socket, stream, {&b, 1}, &offset, false);
            }
            drain(rx, rx_socket, got);
            return got[stream].size() >= data.size();
        },
        max_ms);
    return got[stream];
}

}  // namespace halvex::rudp::sim
