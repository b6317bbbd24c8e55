// Sockets: an owning file descriptor and the few operations the libraries use.
//
// IPv4 only, as the wire formats carry 32-bit addresses. `Endpoint` keeps the
// address and port in host byte order; conversion to network order happens
// only in `to_sockaddr`/`from_sockaddr`. Every send uses MSG_NOSIGNAL, so a
// peer that closes never raises SIGPIPE. Functions return 0 or a positive
// count on success and a negative errno value on failure.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { close(); }
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void close();

private:
    int fd_ = -1;
};

struct Endpoint {
    uint32_t ip = 0;  // host byte order
    uint16_t port = 0;

    sockaddr_in to_sockaddr() const;
    static Endpoint from_sockaddr(const sockaddr_in& sa);
    std::string to_string() const;  // "a.b.c.d:port"
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

inline constexpr uint32_t kLoopback = 0x7F000001u;
inline constexpr uint32_t kBroadcast = 0xFFFFFFFFu;

// "a.b.c.d" to a host-order address; nothing for anything else.
std::optional<uint32_t> parse_ipv4(std::string_view text);
std::string format_ipv4(uint32_t ip);
// A dotted address or a host name (first IPv4 address of getaddrinfo).
std::optional<uint32_t> resolve_ipv4(const std::string& host);

Socket udp_socket();
Socket tcp_socket();

int set_nonblocking(const Socket& s, bool on);
// SO_REUSEADDR, and SO_REUSEPORT too when `share_port` (several sockets bound
// to one port on purpose).
int set_reuse(const Socket& s, bool share_port);
int set_broadcast(const Socket& s, bool on);
int set_buffer_sizes(const Socket& s, int recv_bytes, int send_bytes);
// TCP_NODELAY: small messages (a frame's last piece, a command) go out at
// once instead of waiting for the acknowledgement of what went before.
int set_no_delay(const Socket& s, bool on);
int bind_to(const Socket& s, Endpoint local);
int listen_on(const Socket& s, int backlog);
std::optional<Endpoint> local_endpoint(const Socket& s);
std::optional<Endpoint> peer_endpoint(const Socket& s);

// Blocking connect bounded by `timeout_ms`; the socket keeps its blocking mode.
int connect_with_timeout(const Socket& s, Endpoint remote, uint32_t timeout_ms);
// Accepts one connection within `timeout_ms`; an invalid socket on time-out
// (`*error` = -ETIMEDOUT) or failure.
Socket accept_with_timeout(const Socket& listener, uint32_t timeout_ms, Endpoint* from,
                           int* error = nullptr);

// Sends all `len` bytes or fails; waits for the socket to drain at most
// `timeout_ms` in all. Returns `len` or a negative errno.
ssize_t send_all(const Socket& s, const void* data, size_t len, uint32_t timeout_ms);
// Receives exactly `len` bytes within `timeout_ms`; 0 when the peer closed
// first, -ETIMEDOUT on time-out.
ssize_t recv_exact(const Socket& s, void* data, size_t len, uint32_t timeout_ms);
// One recv with MSG_DONTWAIT semantics left to the caller's socket mode.
ssize_t recv_some(const Socket& s, void* data, size_t len);
ssize_t send_to(const Socket& s, const void* data, size_t len, Endpoint to);
ssize_t recv_from(const Socket& s, void* data, size_t len, Endpoint* from);

// 1 when readable (or closed, or in error), 0 on time-out, negative errno.
int poll_readable(int fd, uint32_t timeout_ms);
int poll_writable(int fd, uint32_t timeout_ms);

}  // namespace platform::net
