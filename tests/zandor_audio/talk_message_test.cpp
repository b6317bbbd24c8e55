// The "playaudio" message's bytes.
#include <gtest/gtest.h>

#include <string>

#include "zandor/audio/talk_message.h"

namespace {

// Checks the bytes of a playaudio message: the header alone for an ordinary, an empty and the
// longest possible length, then a whole message of header and payload.
TEST(TalkMessage, GoldenBytes) {
    struct Case {
        uint32_t length;
        const char* header;
    };
    for (const Case& c :
         {Case{480, "CMD playaudio CTP/1.0\r\nContent-Length: 480\r\n\r\n"},
          Case{0, "CMD playaudio CTP/1.0\r\nContent-Length: 0\r\n\r\n"},
          Case{4294967295u, "CMD playaudio CTP/1.0\r\nContent-Length: 4294967295\r\n\r\n"}}) {
        char header[zandor::kPlayAudioHeaderCapacity];
        const size_t n = zandor::FormatPlayAudioHeader(c.length, header);
        EXPECT_EQ(std::string(header, n), c.header);
    }
    const uint8_t payload[3] = {0xD5, 0x55, 0x00};
    const std::vector<uint8_t> message = zandor::BuildPlayAudioMessage(payload, 3);
    // The payload ends in a zero byte, so its length is given; built from the literal alone, the
    // string would stop at two bytes.
    const std::string expected = std::string("CMD playaudio CTP/1.0\r\nContent-Length: 3\r\n\r\n") +
                                 std::string("\xD5\x55\x00", 3);
    EXPECT_EQ(std::string(message.begin(), message.end()), expected);
}

}  // namespace
