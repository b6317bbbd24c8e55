/*
 * Wraps the POSIX socket calls so that failures come back as negative errno values and descriptors
 * are owned by `Socket`. Addresses pass through `Endpoint`, which swaps byte order on the way to
 * and from the kernel. The timed operations share `poll_one` for waiting; `send_all` and
 * `recv_exact` also fix a deadline on the steady clock at entry, so many short transfers together
 * stay within one time limit. The usual order for a server is create, set options, bind, listen,
 * accept.
 */
#include "platform/base/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/base/sync.h"

namespace platform::net {

namespace {

// Call it straight after the failing call, before anything else can change errno. The -EIO
// fallback keeps a failure from being returned as 0.
int neg_errno() {
    return errno ? -errno : -EIO;
}

// Remaining milliseconds until `deadline`; 0 when it has passed.
uint32_t remaining_ms(std::chrono::steady_clock::time_point deadline) {
    // The cast drops fractions, so less than one millisecond left counts as 0.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

std::chrono::steady_clock::time_point deadline_after(uint32_t timeout_ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

int poll_one(int fd, short events, uint32_t timeout_ms) {
    pollfd p{fd, events, 0};
    // `poll` takes a signed int and waits forever on a negative one, so large finite times are
    // capped at the largest int.
    int wait =
        timeout_ms == kInfinite ? -1 : static_cast<int>(std::min<uint32_t>(timeout_ms, 0x7FFFFFFF));
    for (;;) {
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return neg_errno();
        // `revents` is not examined: a hang-up or socket error also gives 1, and the caller's next
        // socket call reports it.
        return r > 0 ? 1 : 0;
    }
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test, self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

void Socket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the socket empty, so a second `close` or the destructor cannot close a number the
        // system has since given to another file.
        fd_ = -1;
    }
}

sockaddr_in Endpoint::to_sockaddr() const {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(ip);
    sa.sin_port = htons(port);
    return sa;
}

Endpoint Endpoint::from_sockaddr(const sockaddr_in& sa) {
    return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

std::string Endpoint::to_string() const {
    return format_ipv4(ip) + ":" + std::to_string(port);
}

std::optional<uint32_t> parse_ipv4(std::string_view text) {
    // inet_pton accepts exactly four decimal parts, which is what we want.
    if (text.size() > 15) return std::nullopt;
    char buf[16] = {};
    text.copy(buf, text.size());
    in_addr a{};
    if (::inet_pton(AF_INET, buf, &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

std::string format_ipv4(uint32_t ip) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
                  ip & 0xFF);
    return buf;
}

std::optional<uint32_t> resolve_ipv4(const std::string& host) {
    // A dotted address returns here without a name lookup, which could block.
    if (auto ip = parse_ipv4(host)) return ip;
    addrinfo hints{};
    // Restricting the family to IPv4 is what makes the cast to `sockaddr_in` below valid.
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
    uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(res);
    return ip;
}

// Close-on-exec keeps the descriptor out of programs started by this process. If `socket` fails,
// its -1 becomes an invalid `Socket`, so callers test the result.
Socket udp_socket() {
    return Socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}
Socket tcp_socket() {
    return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

int set_nonblocking(const Socket& s, bool on) {
    // Reads the current flags first so that only O_NONBLOCK changes.
    int flags = ::fcntl(s.fd(), F_GETFL);
    if (flags < 0) return neg_errno();
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(s.fd(), F_SETFL, flags) < 0 ? neg_errno() : 0;
}

// Call before `bind_to`; the options affect whether the bind is allowed.
int set_reuse(const Socket& s, bool share_port) {
    int one = 1;
    if (::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0) return neg_errno();
    if (share_port && ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) < 0)
        return neg_errno();
    return 0;
}

int set_broadcast(const Socket& s, bool on) {
    int v = on ? 1 : 0;
    return ::setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &v, sizeof v) < 0 ? neg_errno() : 0;
}

int set_buffer_sizes(const Socket& s, int recv_bytes, int send_bytes) {
    // A size of 0 or less leaves that buffer as it is. If setting the send buffer fails, the
    // receive size already set stays.
    if (recv_bytes > 0 &&
        ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &recv_bytes, sizeof recv_bytes) < 0)
        return neg_errno();
    if (send_bytes > 0 &&
        ::setsockopt(s.fd(), SOL_SOCKET, SO_SNDBUF, &send_bytes, sizeof send_bytes) < 0)
        return neg_errno();
    return 0;
}

int set_no_delay(const Socket& s, bool on) {
    int v = on ? 1 : 0;
    return ::setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) < 0 ? neg_errno() : 0;
}

// Port 0 lets the kernel choose a free port, which `local_endpoint` then reports.
int bind_to(const Socket& s, Endpoint local) {
    sockaddr_in sa = local.to_sockaddr();
    return ::bind(s.fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 ? neg_errno() : 0;
}

int listen_on(const Socket& s, int backlog) {
    return ::listen(s.fd(), backlog) < 0 ? neg_errno() : 0;
}

std::optional<Endpoint> local_endpoint(const Socket& s) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&sa), &len) < 0) return std::nullopt;
    return Endpoint::from_sockaddr(sa);
}

std::optional<Endpoint> peer_endpoint(const Socket& s) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(s.fd(), reinterpret_cast<sockaddr*>(&sa), &len) < 0) return std::nullopt;
    return Endpoint::from_sockaddr(sa);
}

// Makes the socket non-blocking for the duration of the attempt, since a blocking connect could
// not be cut short, then puts the saved flags back.
int connect_with_timeout(const Socket& s, Endpoint remote, uint32_t timeout_ms) {
    int flags = ::fcntl(s.fd(), F_GETFL);
    if (flags < 0) return neg_errno();
    if (!(flags & O_NONBLOCK) && ::fcntl(s.fd(), F_SETFL, flags | O_NONBLOCK) < 0)
        return neg_errno();
    sockaddr_in sa = remote.to_sockaddr();
    // Outcomes are collected here instead of returned at once, so each of them passes the line
    // that restores the flags.
    int result = 0;
    if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        if (errno != EINPROGRESS) {
            result = neg_errno();
        } else {
            int r = poll_one(s.fd(), POLLOUT, timeout_ms);
            if (r == 0) {
                result = -ETIMEDOUT;
            } else if (r < 0) {
                result = r;
            } else {
                // Writable only means the attempt has ended. SO_ERROR tells how: 0 for connected,
                // otherwise the errno, such as ECONNREFUSED.
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len);
                result = err ? -err : 0;
            }
        }
    }
    ::fcntl(s.fd(), F_SETFL, flags);
    return result;
}

Socket accept_with_timeout(const Socket& listener, uint32_t timeout_ms, Endpoint* from,
                           int* error) {
    int r = poll_one(listener.fd(), POLLIN, timeout_ms);
    if (r <= 0) {
        // `poll_one` gives 0 on time-out and a negative errno on failure, so the two are told
        // apart here.
        if (error) *error = r == 0 ? -ETIMEDOUT : r;
        return Socket();
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        if (error) *error = neg_errno();
        return Socket();
    }
    if (from) *from = Endpoint::from_sockaddr(sa);
    if (error) *error = 0;
    return Socket(fd);
}

// Sends first and waits only when the socket takes no more, so even a time-out of 0 sends what
// fits. On an error some bytes may already be out and their number is not reported, so the stream
// cannot be resumed from here.
ssize_t send_all(const Socket& s, const void* data, size_t len, uint32_t timeout_ms) {
    const auto deadline = deadline_after(timeout_ms);
    const auto* p = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < len) {
        ssize_t n = ::send(s.fd(), p + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full send buffer is not a failure; it falls through to the wait for POLLOUT.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return neg_errno();
        uint32_t left = remaining_ms(deadline);
        if (left == 0) return -ETIMEDOUT;
        int r = poll_one(s.fd(), POLLOUT, left);
        if (r < 0) return r;
        if (r == 0) return -ETIMEDOUT;
    }
    return static_cast<ssize_t>(len);
}

ssize_t recv_exact(const Socket& s, void* data, size_t len, uint32_t timeout_ms) {
    const auto deadline = deadline_after(timeout_ms);
    auto* p = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < len) {
        uint32_t left = remaining_ms(deadline);
        // Polls even when `left` is 0, so bytes that have already arrived are still read after the
        // deadline.
        int r = poll_one(s.fd(), POLLIN, left);
        if (r < 0) return r;
        if (r == 0) return -ETIMEDOUT;
        ssize_t n = ::recv(s.fd(), p + got, len - got, MSG_DONTWAIT);
        // The peer may close after part of the data; that also gives 0, and the count received so
        // far is lost.
        if (n == 0) return 0;
        if (n < 0) {
            // Readiness can be gone by the time of the read, so these cases go back to polling
            // under the same deadline.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return neg_errno();
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(len);
}

// Returns whatever one read gives, perhaps less than `len`; 0 on a TCP socket means the peer
// closed. A non-blocking socket with nothing to read gives -EAGAIN.
ssize_t recv_some(const Socket& s, void* data, size_t len) {
    for (;;) {
        ssize_t n = ::recv(s.fd(), data, len, 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? neg_errno() : n;
    }
}

ssize_t send_to(const Socket& s, const void* data, size_t len, Endpoint to) {
    sockaddr_in sa = to.to_sockaddr();
    ssize_t n =
        ::sendto(s.fd(), data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return n < 0 ? neg_errno() : n;
}

// Takes one datagram per call. One longer than `len` is cut, and the rest is discarded by the
// kernel. `from` may be NULL and is written only on success.
ssize_t recv_from(const Socket& s, void* data, size_t len, Endpoint* from) {
    sockaddr_in sa{};
    socklen_t sl = sizeof sa;
    for (;;) {
        ssize_t n = ::recvfrom(s.fd(), data, len, 0, reinterpret_cast<sockaddr*>(&sa), &sl);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return neg_errno();
        if (from) *from = Endpoint::from_sockaddr(sa);
        return n;
    }
}

int poll_readable(int fd, uint32_t timeout_ms) {
    return poll_one(fd, POLLIN, timeout_ms);
}
int poll_writable(int fd, uint32_t timeout_ms) {
    return poll_one(fd, POLLOUT, timeout_ms);
}

}  // namespace platform::net
