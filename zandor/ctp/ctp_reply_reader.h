// Reading one CTP/1.0 reply from a byte stream.
//
// The reader is the protocol core of a command: it takes bytes from a
// CtpByteSource (a socket in production, a script in tests) into one
// 5000-byte buffer and gives back the result code, the reply text and the body
// lines or blocks through the caller's callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/devtext/ctp_request.h"
#include "zandor/common_names.h"

namespace zandor {

// Contract: `receive` waits up to `timeout_ms` for data and receives once, at
// most `size` bytes. Returns the count, 0 when the peer closed, -2 when
// nothing arrived in time, another negative value on error.
class CtpByteSource {
public:
    virtual ~CtpByteSource() = default;
    virtual int32_t receive(char* buffer, int32_t size, uint32_t timeout_ms) = 0;
};

// Body callback: called with each body line (terminated, without its CR LF),
// each block of a body with Content-Length, or each chunk of a chunked body,
// with its length and the caller's context. A zero return stops the reading.
using CtpBodyCallback = int (*)(const char* data, int32_t length, void* context);

struct CtpReplyCallbacks {
    CtpBodyCallback callback = nullptr;
    void* context = nullptr;
    // Chunks are handed over as raw bytes; otherwise each chunk is terminated
    // in the buffer first (its text ends at its first NUL).
    bool raw = false;
};

// Line mode and chunked bodies wait this long for more bytes.
inline constexpr uint32_t kCtpBodyWaitMs = 4000;

struct CtpReplyResult {
    int32_t code = 0;
    // The reason text of a reply without body, the body of a reply read
    // without callback, or the last step's text.
    std::string text;
    // The value of a "Cookie" header of a 200 reply; empty when none.
    std::string cookie;
};

// Reads one reply. `buffer` (kCtpBufferSize bytes) already holds `received`
// bytes (or the receive's failure value). `timeout_ms` is the command time-out.
CtpReplyResult CtpReadReply(CtpByteSource& source, char* buffer, int32_t received,
                            uint32_t timeout_ms, const CtpReplyCallbacks& callbacks);

}  // namespace zandor
