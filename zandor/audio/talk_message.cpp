/*
 * Builds the message for one talk block by formatting the text header on the stack and appending
 * the block's bytes unchanged.
 */
#include "zandor/audio/talk_message.h"

#include <cstdio>

namespace zandor {

size_t FormatPlayAudioHeader(uint32_t length, char* out) {
    // The longest header, with a ten-digit length, is 53 characters plus the terminator, so 64
    // bytes never truncate it.
    const int n = std::snprintf(out, kPlayAudioHeaderCapacity,
                                "CMD playaudio CTP/1.0\r\nContent-Length: %u\r\n\r\n", length);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

std::vector<uint8_t> BuildPlayAudioMessage(const uint8_t* data, uint32_t length) {
    char header[kPlayAudioHeaderCapacity];
    const size_t header_bytes = FormatPlayAudioHeader(length, header);
    std::vector<uint8_t> message(header, header + header_bytes);
    message.insert(message.end(), data, data + length);
    return message;
}

}  // namespace zandor
