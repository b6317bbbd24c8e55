// The byte stream under a connection: a TCP socket or stream 0 of a
// reliable-UDP socket.
//
// Contract for implementations:
// - `send` writes every byte of `pieces`, in order, as one unit, or fails.
//   The connection serialises its calls (one send lock per connection), so an
//   implementation needs no lock of its own for sends; a failure (or a partial
//   send) leaves the stream unusable and the connection ends the link. It may
//   block, but not for ever: a peer that stops reading fails the send.
// - `wait_readable` and `receive` are called by the receive thread only.
//   `wait_readable` returns 1 when `receive` will not block (bytes, end of
//   stream or an error are pending), 0 after `timeout_ms` without, negative
//   on a failure of the wait itself.
// - `receive` returns the count of bytes read (> 0), 0 when the peer closed
//   the stream, kWouldBlock when nothing was there after all, or another
//   negative code on a failure.
// - `close` is called once, after the receive thread has stopped and with
//   the send lock held; every later call fails.
// - `peer` is the device's address as the link knows it.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <span>

namespace halvex::conn {

using ConstBytes = std::span<const uint8_t>;

enum class TransportKind : uint8_t { kNone = 0, kTcp, kReliableUdp };

class LinkTransport {
public:
    static constexpr int kWouldBlock = -11;

    virtual ~LinkTransport() = default;
    virtual TransportKind kind() const = 0;
    virtual int send(std::span<const ConstBytes> pieces) = 0;
    virtual int wait_readable(uint32_t timeout_ms) = 0;
    virtual int receive(std::span<uint8_t> buffer) = 0;
    virtual void close() = 0;
};

}  // namespace halvex::conn
