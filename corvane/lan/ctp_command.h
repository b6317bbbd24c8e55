// The client's one plain-socket device command: "iwlist" (the Wi-Fi list of
// the device settings) sent on a connected TCP socket, the reply read back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/net.h"

namespace corvane::lan {

inline constexpr const char* kIwlistCommand = "iwlist";
// Each read of the reply waits at most this long.
inline constexpr uint32_t kCtpCommandTimeoutMs = 5000;
// The whole reply (status line, headers, body) arrives in one read of this
// many bytes at most.
inline constexpr size_t kCtpReplyBytes = 3998;
// Interim "100" replies read past before giving up.
inline constexpr int kCtpMaxInterimReplies = 8;

// Sends `text` as the request body (none when empty) and returns:
//   0 and the reply body in `text` for status 200;
//   1 on a time-out ("Timeout"), 10 on a socket error ("Socket error");
//   3 when the reply has no "CTP/1.0" status line or a code outside 100 to 599;
//   503 with the reply's Retry-After in the upper 16 bits;
//   any other status code as it is.
// A reply whose header block lacks its empty line leaves `text` empty.
int32_t CtpSendCommand(const platform::net::Socket& socket, std::string& text,
                       uint32_t timeout_ms = kCtpCommandTimeoutMs);

}  // namespace corvane::lan
