// The transport's 12-byte datagram header and its limits.
//
//   0  marker   bit 7 set (0x80); datagrams without it are not ours
//   1  control  0x80 connect, 0x90 connect reply, 0x10 acknowledgement,
//               0x40 close, 0x20 reset; data: bit 7 clear, bit 4 = carries an
//               acknowledgement, bits 1-3 = holes in the sender's receive window
//   2  window   the sender's free receive slots for this stream
//   3  stream   0 or 1
//   4  sequence big-endian
//   8  ack      big-endian, next sequence expected from the peer
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace halvex::rudp {

inline constexpr size_t kHeaderSize = 12;
inline constexpr size_t kMaxPayload = 1436;
inline constexpr size_t kMaxDatagram = kHeaderSize + kMaxPayload;  // 1448
static_assert(kMaxDatagram == 1448);

inline constexpr uint8_t kMarker = 0x80;
inline constexpr uint8_t kControlConnect = 0x80;
inline constexpr uint8_t kControlConnectReply = 0x90;
inline constexpr uint8_t kControlAck = 0x10;  // also the "carries an ack" bit of data
inline constexpr uint8_t kControlClose = 0x40;
inline constexpr uint8_t kControlReset = 0x20;
inline constexpr int kHoleShift = 1;
inline constexpr uint8_t kHoleMask = 0x0E;
inline constexpr int kMaxHoles = 7;

struct PacketHeader {
    uint8_t control = 0;
    uint8_t window = 0;
    uint8_t stream = 0;
    uint32_t sequence = 0;
    uint32_t ack = 0;

    int holes() const { return (control & kHoleMask) >> kHoleShift; }
    bool carries_ack() const { return (control & kControlAck) != 0; }
};

enum class PacketKind { kInvalid, kConnect, kConnectReply, kClose, kReset, kData };

// What a control byte means; data packets and pure acknowledgements are both
// kData (told apart by their payload length).
PacketKind classify(uint8_t control);

// Writes the 12 header bytes (marker included) at `out`.
void encode_header(const PacketHeader& header, std::span<uint8_t, kHeaderSize> out);

// The header of a datagram, or nothing when it is shorter than the header or
// its marker bit is clear.
std::optional<PacketHeader> decode_header(std::span<const uint8_t> datagram);

// Data/acknowledgement control byte with a hole count (clamped to 0..7).
inline uint8_t data_control(int holes) {
    if (holes < 0) holes = 0;
    if (holes > kMaxHoles) holes = kMaxHoles;
    return static_cast<uint8_t>(kControlAck | (holes << kHoleShift));
}

}  // namespace halvex::rudp
