// Media packets as the simulated device sends them: H.264 NAL units as
// single-unit payloads or FU-A fragments, in the TCP stream layout
// (0xAA 0x55 header) or as RTP packets, and file-session records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace devsim {

using Bytes = std::vector<uint8_t>;

// Payloads for one NAL unit (given without start code): the unit itself when
// it fits `max_payload`, else FU-A fragments (indicator, header, bytes).
std::vector<Bytes> packetize_nal(std::span<const uint8_t> nal, size_t max_payload);

// 12-byte stream header (0xAA 0x55, 2 unread bytes, sequence, payload
// length, time stamp; big-endian) and the payload.
Bytes stream_packet(uint16_t sequence, uint32_t timestamp, std::span<const uint8_t> payload);

// RTP version 2 without contributing sources.
Bytes rtp_packet(uint16_t sequence, uint32_t timestamp, bool marker, uint8_t payload_type,
                 uint32_t ssrc, std::span<const uint8_t> payload);

// One file-session packet: {u32 0, u32 L} and the record {kind, size, time
// stamp, flags} + data, little-endian, L = 16 + data size.
Bytes file_record_packet(uint32_t kind, uint32_t timestamp, uint32_t flags,
                         std::span<const uint8_t> data);

}  // namespace devsim
