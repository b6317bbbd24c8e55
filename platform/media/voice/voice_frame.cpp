/*
 * Writes and parses the frame header in front of voice payloads. Both readers return views into
 * the caller's buffer, so that buffer must outlive them.
 */
#include "platform/media/voice/voice_frame.h"

namespace platform::voice {

void write_frame_header(uint8_t* out, size_t payload_bytes) {
    const size_t words = payload_bytes / 2;
    out[0] = 0x00;
    out[1] = kFrameKindVoice;
    out[2] = static_cast<uint8_t>(words & 0xFF);
    out[3] = static_cast<uint8_t>((words >> 8) & 0xFF);
}

std::optional<std::span<const uint8_t>> frame_payload(std::span<const uint8_t> frame) {
    if (frame.size() < kFrameHeaderBytes) return std::nullopt;
    const size_t payload_bytes = (size_t{frame[2]} | size_t{frame[3]} << 8) * 2;
    // The size check above keeps this subtraction from wrapping.
    if (payload_bytes > frame.size() - kFrameHeaderBytes) return std::nullopt;
    return frame.subspan(kFrameHeaderBytes, payload_bytes);
}

std::span<const uint8_t> device_frame_payload(std::span<const uint8_t> frame) {
    const size_t n = frame.size();
    // The length is tested first, so byte 2 exists when read; 160 * 2 + 4 matches 324.
    if ((n == 324 || n == 484) && size_t{frame[2]} * 2 + kFrameHeaderBytes == n) {
        return frame.subspan(kFrameHeaderBytes, size_t{frame[2]} * 2);
    }
    return frame;
}

}  // namespace platform::voice
