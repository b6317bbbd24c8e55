// Plain-socket helpers: one receive with a time-out, host resolution and the
// request/reply exchange used before a connection is fully set up (login,
// alarm channel).
#pragma once

#include <cstdint>
#include <string>

#include "zandor/ctp/ctp_reply_reader.h"
#include "common/devtext/ctp_records.h"
#include "zandor/common_names.h"

namespace zandor {

// Waits for readability up to `timeout_ms` and receives once. Returns the
// count, 0 when the peer closed, -2 when nothing arrived in time, -1 on error.
int32_t RecvWithTimeout(int fd, char* buffer, int32_t size, uint32_t timeout_ms);

// Drops whatever is waiting on the socket (zero-time receives of up to
// `chunk` bytes until none).
void CtpDropStaleInput(int fd, int32_t chunk);

// Dotted address first, else the first address of a host name lookup; true
// on success with the host-order address.
bool CtpResolveHost(const char* name, uint32_t* address);

class CtpSocketSource final : public CtpByteSource {
public:
    explicit CtpSocketSource(int fd) : fd_(fd) {}
    int32_t receive(char* buffer, int32_t size, uint32_t timeout_ms) override {
        return RecvWithTimeout(fd_, buffer, size, timeout_ms);
    }

private:
    int fd_;
};

// Sends command `name` with `text` as body (and `extra_headers`) on a plain
// socket and reads one reply with `timeout_ms`; `text` receives the reply body
// (or the reason, "Timeout", "Socket error"). The status line must start with
// "CTP/1.0". Returns the reply code or a library code.
int32_t CtpExchange(int fd, const char* name, std::string* text, const char* extra_headers,
                    uint32_t timeout_ms);

// CtpExchange, then the body parser over the reply with `table`; the text is
// emptied when the exchange returned a negative code.
int32_t CtpExchangeQuery(int fd, const char* name, std::string* text, CtpKeyTable* table,
                         int32_t count, uint32_t flags, const char* extra_headers,
                         uint32_t timeout_ms);

}  // namespace zandor
