#include "halvex/conn/tcp_transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <vector>

#include "platform/base/clock.h"

namespace halvex::conn {

TcpTransport::TcpTransport(platform::net::Socket socket, uint32_t send_timeout_ms)
    : socket_(std::move(socket)), send_timeout_ms_(send_timeout_ms) {
    // Media and answers go in pieces; without this the last short piece of
    // each frame waits for the acknowledgement of the ones before it.
    if (socket_.valid()) platform::net::set_no_delay(socket_, true);
}

int TcpTransport::send(std::span<const ConstBytes> pieces) {
    if (!socket_.valid()) return -EBADF;
    std::vector<iovec> iov;
    iov.reserve(pieces.size());
    for (const auto& piece : pieces) {
        if (!piece.empty()) {
            iov.push_back({const_cast<uint8_t*>(piece.data()), piece.size()});
        }
    }
    size_t first = 0;
    const uint32_t start = platform::tick_ms();
    while (first < iov.size()) {
        msghdr msg{};
        msg.msg_iov = &iov[first];
        msg.msg_iovlen = iov.size() - first;
        const ssize_t n = ::sendmsg(socket_.fd(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -errno;
            const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
            if (spent >= send_timeout_ms_) return -ETIMEDOUT;
            const int ready = platform::net::poll_writable(socket_.fd(), send_timeout_ms_ - spent);
            if (ready < 0) return ready;
            continue;
        }
        // Step over what went out, possibly ending inside a piece.
        size_t sent = static_cast<size_t>(n);
        while (first < iov.size() && sent >= iov[first].iov_len) {
            sent -= iov[first].iov_len;
            ++first;
        }
        if (first < iov.size()) {
            iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + sent;
            iov[first].iov_len -= sent;
        }
    }
    return 0;
}

int TcpTransport::wait_readable(uint32_t timeout_ms) {
    if (!socket_.valid()) return -EBADF;
    pollfd pfd{socket_.fd(), POLLIN | POLLPRI, 0};
    const int n = ::poll(&pfd, 1, static_cast<int>(timeout_ms));
    if (n < 0) return errno == EINTR ? 0 : -errno;
    return n > 0 ? 1 : 0;
}

int TcpTransport::receive(std::span<uint8_t> buffer) {
    if (!socket_.valid()) return -EBADF;
    const ssize_t n = ::recv(socket_.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kWouldBlock;
    return -errno;
}

void TcpTransport::close() {
    if (!socket_.valid()) return;
    // Send our end of stream behind what is queued (the bye), then read and
    // drop what the peer still sends for a short while: closing with unread
    // bytes would reset the connection and could throw the bye away.
    ::shutdown(socket_.fd(), SHUT_WR);
    const uint32_t start = platform::tick_ms();
    uint8_t sink[2048];
    for (;;) {
        const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
        if (spent >= kCloseLingerMs) break;
        if (platform::net::poll_readable(socket_.fd(), kCloseLingerMs - spent) <= 0) break;
        const ssize_t n = ::recv(socket_.fd(), sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
    socket_.close();
}

}  // namespace halvex::conn
