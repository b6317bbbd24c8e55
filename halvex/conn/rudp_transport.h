// A connection's byte stream over a reliable-UDP connection. Sends go on
// stream 0; reads take whatever the transport delivers in order.
#pragma once

#include "halvex/conn/link_transport.h"
#include "halvex/rudp/rudp.h"

namespace halvex::conn {

class RudpTransport final : public LinkTransport {
public:
    // As long as a send may wait for room in the transport's queue.
    static constexpr uint32_t kSendTimeoutMs = 10000;

    // `socket` is an established, blocking transport connection.
    explicit RudpTransport(rudp::OwnedSocket socket) : socket_(std::move(socket)) {}

    TransportKind kind() const override { return TransportKind::kReliableUdp; }
    int send(std::span<const ConstBytes> pieces) override;
    int wait_readable(uint32_t timeout_ms) override;
    int receive(std::span<uint8_t> buffer) override;
    // The transport keeps sending what is queued (the bye) in the background.
    void close() override { socket_.reset(); }

private:
    rudp::OwnedSocket socket_;
};

}  // namespace halvex::conn
