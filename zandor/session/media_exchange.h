// One CTP/1.0 request and its reply on a media or data connection, where the
// device's stream follows the reply at once: the reply is read exactly (its
// header block and a Content-Length body) and whatever came after it is kept
// for the stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zandor {

inline constexpr uint32_t kMediaReplyTimeoutMs = 5000;

struct MediaExchangeResult {
    int32_t code = 0;           // 0 for 200, the device's code, or a library code
    std::string body;           // the reply body (terminated text)
    std::vector<uint8_t> rest;  // stream bytes that came after the reply
};

// Sends command `name` with `body` on `fd` and reads its reply within
// `timeout_ms` in all. Library codes: 1 time-out, 10 send failure, 17 closed
// by the device, 2 not a CTP/1.0 reply, 11 a reply too large to take.
MediaExchangeResult MediaExchange(int fd, const char* name, const std::string& body,
                                  uint32_t timeout_ms);

}  // namespace zandor
