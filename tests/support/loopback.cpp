/*
 * Makes a connected TCP pair within one thread: listen on loopback, connect, then accept.
 */
#include "tests/support/loopback.h"

namespace test_support {

namespace net = platform::net;

std::pair<net::Socket, net::Socket> loopback_tcp_pair() {
    constexpr uint32_t kLimitMs = 2000;
    net::Socket listener = net::tcp_socket();
    // Port 0 lets the system pick a free port, which local_endpoint then reads back. The backlog
    // holds the connection until accept takes it.
    if (!listener || net::bind_to(listener, {net::kLoopback, 0}) != 0 ||
        net::listen_on(listener, 1) != 0) {
        return {};
    }
    const auto where = net::local_endpoint(listener);
    net::Socket client = net::tcp_socket();
    if (!where || !client || net::connect_with_timeout(client, *where, kLimitMs) != 0) return {};
    net::Endpoint from;
    net::Socket accepted = net::accept_with_timeout(listener, kLimitMs, &from);
    if (!accepted) return {};
    return {std::move(client), std::move(accepted)};
}

}  // namespace test_support
