// The device's end of a loopback TCP link, driven by the test: it sends
// answers, events and media packets and reads what the client sends.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "halvex/wire/control_header.h"
#include "halvex/wire/media_header.h"
#include "halvex/wire/stream_framer.h"
#include "platform/base/net.h"

namespace halvex_test {

struct ReceivedPacket {
    halvex::wire::ControlHeader header;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> raw;
};

class FakeDevice {
public:
    FakeDevice() = default;
    explicit FakeDevice(platform::net::Socket socket) : socket_(std::move(socket)) {}

    // A connected loopback pair: the client's socket, and the device.
    static std::pair<platform::net::Socket, FakeDevice> link();

    void send(const std::vector<uint8_t>& bytes);
    void send_answer(uint8_t channel, uint32_t sequence, uint8_t status, bool last,
                     const std::vector<uint8_t>& payload, uint16_t command = 300);
    void send_event(int32_t code, const std::vector<uint8_t>& data);
    void send_raw_event(const std::vector<uint8_t>& payload);
    void send_media(uint8_t channel, halvex::wire::FramePosition position, uint16_t sequence,
                    const std::vector<uint8_t>& data, uint8_t type = 1, uint32_t info = 0);
    void send_keep_alive();

    // The next control packet from the client within `timeout_ms`.
    std::optional<ReceivedPacket> read_packet(uint32_t timeout_ms);
    // Reads and drops until the client ends the stream; false on time-out.
    bool wait_closed(uint32_t timeout_ms);
    uint64_t skipped_bytes() const { return framer_.skipped_bytes(); }
    void close() { socket_.close(); }
    sockaddr_in address() const;

private:
    platform::net::Socket socket_;
    halvex::wire::StreamFramer framer_;
};

}  // namespace halvex_test
