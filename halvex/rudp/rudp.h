// Reliable-UDP transport of the link library.
//
// A connection-oriented, reliable, ordered byte stream with two independent
// streams (0 and 1) per connection, carried in UDP datagrams that start with a
// 12-byte header whose first byte has bit 7 set. Several transport sockets may
// share one UDP socket: a listening socket and the connections it accepted
// (demultiplexed by the peer's address).
//
// One worker thread per process serves every transport socket: it reads the
// UDP sockets, runs the timers (a 100 ms acknowledgement pass, a 200 ms timer
// pass) and does all sending. API calls only queue data and post a note to the
// worker through a loopback UDP notification pair.
//
// Handles are positive integers that are never reused; a stale or foreign
// handle gives `kErrNotSocket`. Every function may be called from any thread.
// Results: 0 or a positive count on success, negative codes below on failure.
// Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/net.h"

namespace halvex::rudp {

using Handle = int32_t;
inline constexpr Handle kNoSocket = 0;

// Result codes.
inline constexpr int kOk = 0;
inline constexpr int kErrNotSocket = -101;          // not a transport socket (or closed)
inline constexpr int kErrWrongState = -102;         // operation not valid in this state
inline constexpr int kErrConnectFailed = -103;      // blocking connect gave up
inline constexpr int kErrAlreadyConnected = -104;   // connect on a connected socket
inline constexpr int kErrConnectInProgress = -105;  // connect while connecting
inline constexpr int kErrNotConnected = -106;       // send/receive without a connection
inline constexpr int kErrReset = -108;              // the peer reset the connection
inline constexpr int kErrTimedOut = -109;           // hand-shake or retransmission gave up
inline constexpr int kErrBadArgument = -110;        // bad argument or option
inline constexpr int kErrClosedByPeer = -111;       // send after the peer closed
inline constexpr int kErrWouldBlock = -112;         // non-blocking socket or call, not ready
inline constexpr int kErrSystem = -113;             // the system refused a socket, thread or buffer

// Flags of `send`, `send_gather` and `receive`.
inline constexpr int kDontWait = 1;  // this call does not block (as a non-blocking socket)

// Events of `wait` and `wait_many`.
inline constexpr int kReadable = 1;
inline constexpr int kWritable = 2;

// Time-out of `wait` and `wait_many` that never ends.
inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Stream argument of `wait` and `WaitItem` meaning "either stream".
inline constexpr int kAnyStream = -1;
inline constexpr int kStreamCount = 2;

// Option codes of `set_option` (value is a 32-bit integer, length 4).
inline constexpr int kOptSendBuffer = 1;           // SO_SNDBUF of the UDP socket
inline constexpr int kOptReceiveBuffer = 2;        // SO_RCVBUF of the UDP socket
inline constexpr int kOptSendQueueLimit = 3;       // packets queued per stream (default 128)
inline constexpr int kOptUdpReceiveBuffer = 4;     // SO_RCVBUF of the UDP socket
inline constexpr int kOptIgnored5 = 5;             // accepted, no effect
inline constexpr int kOptIgnored11 = 11;           // accepted, no effect
inline constexpr int kOptIgnored12 = 12;           // accepted, no effect
inline constexpr int kOptReuseAddress = 13;        // SO_REUSEADDR on the UDP socket
inline constexpr int kOptReuseBeforeConnect = 14;  // SO_REUSEADDR, only in the new state
inline constexpr int kOptNonBlocking = 15;         // 1 = calls return kErrWouldBlock

// Starts the transport once per process: the notification pair and the worker.
// Later calls return the first successful result at once; a failed start
// returns kErrSystem and may be tried again. `create` calls it itself.
int initialise();

// Each `create*` returns a new handle (> 0) in the new state, or kErrSystem.
// A new transport socket on a new (unbound) UDP socket.
Handle create();
// A new transport socket on `udp`, which it owns from now on and closes when
// it and every connection sharing the UDP socket are gone. The worker reads it.
Handle create_wrapping(platform::net::Socket udp);
// A new transport socket that sends from `udp_fd` but never reads it: the
// caller keeps the descriptor (open until this socket and its connections are
// closed), reads it itself and hands each transport datagram (first byte with
// bit 7 set) to `deliver`. For a UDP socket shared with other protocols.
Handle create_fed(int udp_fd);
// Hands one datagram read by the caller from the UDP socket of a socket made
// by `create_fed` (or its listener) to the transport. Datagrams that are not
// transport datagrams are dropped. 0, or kErrNotSocket.
int deliver(Handle socket, std::span<const uint8_t> datagram, platform::net::Endpoint from);

// Listening state; only from the new state (kErrWrongState).
int listen(Handle socket);
// An established connection from the listener's queue, as a new handle (> 0),
// with its peer's address; blocks unless the listener is non-blocking
// (kErrWouldBlock).
Handle accept(Handle listener, platform::net::Endpoint* peer);
// Hand-shake with `peer`. Blocking: 0 once established, kErrConnectFailed
// after about 10 s without an answer. Non-blocking: kErrWouldBlock at once;
// `wait(..., kWritable)` then turns ready on success or returns kErrTimedOut.
int connect(Handle socket, platform::net::Endpoint peer);

// Queues `data` on `stream` (0 or 1) and returns 0 (the worker sends it).
// Blocks while the stream's queue is full, unless non-blocking: then
// kErrWouldBlock when it is full on entry (otherwise all of `data` is taken).
int send(Handle socket, int stream, const void* data, size_t length, int flags = 0);

struct ConstBuffer {
    const void* data = nullptr;
    size_t length = 0;
};
// As `send` with the buffers queued back to back; returns the total length.
// Up to 64 KiB in all are queued in one piece, never interleaved with another
// sender's data on the same stream.
int send_gather(Handle socket, int stream, std::span<const ConstBuffer> buffers, int flags = 0);

// Reads in-order bytes of stream 0, else of stream 1, into `buffer`; stores
// the stream in `*stream` (may be null). Returns the count, 0 at the end of
// the stream after the peer closed, kErrWouldBlock when non-blocking and
// nothing is there; otherwise it blocks until data, close or error.
int receive(Handle socket, int* stream, void* buffer, size_t length, int flags = 0);

// Readiness of one socket within `timeout_ms` (kWaitForever waits forever). Readable: data in order
// on `stream` (or kAnyStream), the peer's close or reset, or (listener) an established connection
// to accept. Writable: established and the stream's queue below its limit. 1 ready, 0 time-out, or
// the socket's error (kErrReset, kErrTimedOut).
int wait(Handle socket, int stream, int events, uint32_t timeout_ms);

struct WaitItem {
    Handle socket = kNoSocket;
    int stream = kAnyStream;
    int events = kReadable;
    int ready = 0;  // out: the events found (a socket in error counts as ready)
};
// Waits until any transport socket or plain descriptor is ready or the time
// passes (checked every millisecond). Each non-null list is compacted to its
// ready entries; returns how many are ready in all (0 on time-out), or
// kErrNotSocket for a stale transport handle.
int wait_many(std::vector<WaitItem>* sockets, std::vector<int>* read_fds,
              std::vector<int>* write_fds, std::vector<int>* except_fds, uint32_t timeout_ms);

// `length` must be 4 (kErrBadArgument). See the kOpt* codes.
int set_option(Handle socket, int code, const void* value, size_t length);
inline int set_option(Handle socket, int code, int32_t value) {
    return set_option(socket, code, &value, sizeof value);
}

// The peer's address (zero when there is no connection); 0 or kErrNotSocket.
int peer_address(Handle socket, platform::net::Endpoint* peer);

// Closes the handle at once (0, or kErrNotSocket). A listener resets its
// pending connections (accepted ones keep working); one in hand-shake resets
// its peer; an established connection keeps sending in the background until
// everything queued is acknowledged and then sends its close, or gives up
// when the peer has acknowledged nothing for about one second.
int close(Handle socket);

// Owns a handle and closes it when it goes.
class OwnedSocket {
public:
    OwnedSocket() = default;
    explicit OwnedSocket(Handle h) : handle_(h > 0 ? h : kNoSocket) {}
    ~OwnedSocket() { reset(); }
    OwnedSocket(OwnedSocket&& other) noexcept : handle_(other.release()) {}
    OwnedSocket& operator=(OwnedSocket&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != kNoSocket; }
    Handle release() {
        Handle h = handle_;
        handle_ = kNoSocket;
        return h;
    }
    void reset(Handle h = kNoSocket) {
        if (handle_ != kNoSocket) close(handle_);
        handle_ = h > 0 ? h : kNoSocket;
    }

private:
    Handle handle_ = kNoSocket;
};

}  // namespace halvex::rudp
