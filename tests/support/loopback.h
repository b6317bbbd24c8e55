// Sockets for tests that play a peer over loopback.
#pragma once

#include <utility>

#include "platform/base/net.h"

namespace test_support {

// A connected loopback TCP pair: {the connecting end, the accepted end}.
// Both are invalid when the pair could not be made.
std::pair<platform::net::Socket, platform::net::Socket> loopback_tcp_pair();

}  // namespace test_support
