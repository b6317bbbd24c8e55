// A connection's byte stream over a connected TCP socket.
#pragma once

#include <cstdint>

#include "halvex/conn/link_transport.h"
#include "platform/base/net.h"

namespace halvex::conn {

class TcpTransport final : public LinkTransport {
public:
    // A send that cannot hand its bytes to the socket within this time ends
    // the link (the peer stopped reading).
    static constexpr uint32_t kSendTimeoutMs = 10000;
    // How long closing waits for the peer to end its side after ours.
    static constexpr uint32_t kCloseLingerMs = 500;

    explicit TcpTransport(platform::net::Socket socket, uint32_t send_timeout_ms = kSendTimeoutMs);

    TransportKind kind() const override { return TransportKind::kTcp; }
    int send(std::span<const ConstBytes> pieces) override;
    int wait_readable(uint32_t timeout_ms) override;
    int receive(std::span<uint8_t> buffer) override;
    void close() override;

private:
    platform::net::Socket socket_;
    const uint32_t send_timeout_ms_;
};

}  // namespace halvex::conn
