/*
 * Plays the device over a real loopback TCP socket, so a test can script what the client receives
 * and check what it sent. Answers, events, media packets and keep-alives are encoded with the wire
 * library and go out through one blocking send. In the other direction, bytes pass from the socket
 * through a framer that keeps partial packets between calls, and control packets are handed out
 * one at a time. Waiting for the close bypasses that framer and throws bytes away, so it belongs
 * after the last packet a test wants to read.
 */
#include "tests/halvex/fake_device.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "halvex/wire/link_packets.h"
#include "platform/base/clock.h"
#include "tests/support/loopback.h"

namespace halvex_test {

using namespace halvex::wire;
namespace net = platform::net;

std::pair<net::Socket, FakeDevice> FakeDevice::link() {
    auto [client, device] = test_support::loopback_tcp_pair();
    // EXPECT, because ASSERT can't be used in a function that returns a value; on failure the pair
    // is still returned, with its invalid sockets.
    EXPECT_TRUE(client.valid() && device.valid()) << "no loopback TCP pair";
    return {std::move(client), FakeDevice(std::move(device))};
}

void FakeDevice::send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(net::send_all(socket_, bytes.data(), bytes.size(), 2000),
              static_cast<ssize_t>(bytes.size()));
}

void FakeDevice::send_answer(uint8_t channel, uint32_t sequence, uint8_t status, bool last,
                             const std::vector<uint8_t>& payload, uint16_t cmd) {
    ControlHeader h;
    // The channel is ORed in unmasked, so it must stay clear of the flag bits.
    h.flags = static_cast<uint8_t>(control_flag::kResponse |
                                   (last ? control_flag::kClientOrLast : 0) | channel);
    h.status = status;
    h.command = cmd;
    h.sequence = sequence;
    h.length = static_cast<uint32_t>(payload.size());
    send(encode_control_packet(h, payload));
}

// The payload goes out as given, so a test can send an event too short to hold its four-byte code.
void FakeDevice::send_raw_event(const std::vector<uint8_t>& payload) {
    ControlHeader h;
    h.flags = 1 << control_flag::kClassShift;
    h.command = command::kDeviceEvent;
    h.length = static_cast<uint32_t>(payload.size());
    send(encode_control_packet(h, payload));
}

void FakeDevice::send_event(int32_t code, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> payload(4);
    // The code travels low byte first, and the unsigned copy gives negative codes plain bits to
    // shift: -2 becomes FE FF FF FF.
    const auto c = static_cast<uint32_t>(code);
    for (int i = 0; i < 4; ++i)
        payload[static_cast<size_t>(i)] = static_cast<uint8_t>(c >> (8 * i));
    payload.insert(payload.end(), data.begin(), data.end());
    send_raw_event(payload);
}

void FakeDevice::send_media(uint8_t channel, FramePosition position, uint16_t sequence,
                            const std::vector<uint8_t>& data, uint8_t type, uint32_t info) {
    // The length field has 16 bits, so `data` may hold at most 65535 bytes.
    const auto h = encode_media_header(make_media_header(channel, position, type, sequence,
                                                         static_cast<uint16_t>(data.size()), info));
    std::vector<uint8_t> packet(h.begin(), h.end());
    packet.insert(packet.end(), data.begin(), data.end());
    send(packet);
}

void FakeDevice::send_keep_alive() {
    const auto ka = encode_keep_alive();
    send({ka.begin(), ka.end()});
}

std::optional<ReceivedPacket> FakeDevice::read_packet(uint32_t timeout_ms) {
    const uint32_t start = platform::tick_ms();
    for (;;) {
        FramedPacket p;
        const auto st = framer_.next(p);
        if (st == StreamFramer::Status::kPacket && p.kind == PacketKind::kControl) {
            ReceivedPacket r;
            r.header = p.control;
            r.payload.assign(p.payload.begin(), p.payload.end());
            r.raw.assign(p.bytes.begin(), p.bytes.end());
            return r;
        }
        if (st == StreamFramer::Status::kPacket) continue;
        if (st == StreamFramer::Status::kFramingError) return std::nullopt;
        const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
        if (spent > timeout_ms) return std::nullopt;
        if (net::poll_readable(socket_.fd(), timeout_ms - spent) <= 0) return std::nullopt;
        const auto room = framer_.free_space();
        const ssize_t n = ::recv(socket_.fd(), room.data(), room.size(), MSG_DONTWAIT);
        // End of stream, a receive error and a time-out all give the caller the same empty result.
        if (n <= 0) return std::nullopt;
        framer_.commit(static_cast<size_t>(n));
    }
}

bool FakeDevice::wait_closed(uint32_t timeout_ms) {
    const uint32_t start = platform::tick_ms();
    uint8_t sink[4096];
    for (;;) {
        // Checked on every round, so a client that keeps sending can't stretch the wait past the
        // limit.
        const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
        if (spent > timeout_ms) return false;
        if (net::poll_readable(socket_.fd(), timeout_ms - spent) <= 0) return false;
        const ssize_t n = ::recv(socket_.fd(), sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0) return true;
        // An error such as a reset also counts as closed; EAGAIN only means that there was nothing
        // to read after all.
        if (n < 0 && errno != EAGAIN) return true;
    }
}

sockaddr_in FakeDevice::address() const {
    const auto ep = net::local_endpoint(socket_);
    return ep ? ep->to_sockaddr() : sockaddr_in{};
}

}  // namespace halvex_test
