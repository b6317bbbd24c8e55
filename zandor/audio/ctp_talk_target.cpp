/*
 * Encodes talkback audio to A-law and sends each block, behind its text header, to one device over
 * a stream socket or as a datagram. The mutex guards the address and the loss count, and is held
 * only to copy or change them, not across a socket call, so the target can be pointed elsewhere
 * while a block is going out. Failures aren't returned to the sender; they only raise the loss
 * count.
 */
#include "zandor/audio/ctp_talk_target.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/clock.h"
#include "platform/media/voice/g711.h"
#include "zandor/audio/talk_message.h"

namespace zandor {

void CtpTalkTarget::PointAtStream(int fd) {
    std::lock_guard lock(mutex_);
    address_ = Address{Kind::kStream, fd, {}};
}

void CtpTalkTarget::PointAtPeer(platform::net::Endpoint peer) {
    std::lock_guard lock(mutex_);
    address_ = Address{Kind::kDatagram, -1, peer};
}

CtpTalkTarget::Address CtpTalkTarget::address() const {
    std::lock_guard lock(mutex_);
    return address_;
}

uint64_t CtpTalkTarget::lost_blocks() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

bool CtpTalkTarget::Equals(const TalkTarget& other) const {
    const auto* ctp = dynamic_cast<const CtpTalkTarget*>(&other);
    if (ctp == nullptr || other.CodecId() != CodecId()) return false;
    if (ctp == this) return true;
    // Each address is copied under its own lock, one after the other. The two mutexes are not held
    // together, so two threads comparing the same pair in opposite order can't deadlock.
    const Address mine = address();
    const Address theirs = ctp->address();
    if (mine.kind != theirs.kind) return false;
    return mine.kind == Kind::kStream ? mine.fd == theirs.fd : mine.peer == theirs.peer;
}

int32_t CtpTalkTarget::Encode(const uint8_t* pcm, uint32_t pcm_bytes, uint8_t* out,
                              uint32_t capacity) {
    // Each sample becomes one byte, so capacity counts samples too. An odd last byte is dropped:
    // 321 bytes give 160 samples, or 100 if capacity is 100.
    const uint32_t samples = std::min(pcm_bytes / 2, capacity);
    for (uint32_t i = 0; i < samples; ++i) {
        // Little-endian 16-bit samples, read bytewise (the block need not be aligned).
        const auto sample = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        out[i] = platform::voice::alaw_encode(sample);
    }
    return static_cast<int32_t>(samples);
}

void CtpTalkTarget::Send(const platform::net::Socket& datagram_socket, const uint8_t* data,
                         uint32_t length) {
    char header[kPlayAudioHeaderCapacity];
    const size_t header_bytes = FormatPlayAudioHeader(length, header);
    // This copy serves the whole block; a new address set meanwhile applies from the next one.
    const Address to = address();
    if (to.kind == Kind::kStream) {
        SendStream(to.fd, header, header_bytes, data, length);
        return;
    }
    iovec pieces[2] = {{header, header_bytes}, {const_cast<uint8_t*>(data), length}};
    sockaddr_in peer = to.peer.to_sockaddr();
    msghdr msg{};
    msg.msg_name = &peer;
    msg.msg_namelen = sizeof(peer);
    msg.msg_iov = pieces;
    msg.msg_iovlen = 2;
    // A datagram goes out whole or not at all, so there is nothing to resume: a full send buffer
    // costs this block and the caller doesn't wait.
    if (!datagram_socket.valid() ||
        ::sendmsg(datagram_socket.fd(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        std::lock_guard lock(mutex_);
        ++lost_;
    }
}

void CtpTalkTarget::SendStream(int fd, const char* header, size_t header_bytes, const uint8_t* data,
                               uint32_t length) {
    iovec pieces[2] = {{const_cast<char*>(header), header_bytes},
                       {const_cast<uint8_t*>(data), length}};
    msghdr msg{};
    msg.msg_iov = pieces;
    msg.msg_iovlen = 2;
    const size_t total = header_bytes + length;
    size_t sent = 0;
    // A block that cannot start at once is dropped whole; one that started is
    // finished (within a limit) so the device's stream stays in step.
    ssize_t n = fd < 0 ? -1 : ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        sent = static_cast<size_t>(n);
        const uint32_t start = platform::tick_ms();
        while (sent < total) {
            const uint32_t elapsed = platform::tick_elapsed(start, platform::tick_ms());
            if (elapsed >= kTalkStreamSendLimitMs) break;
            // The wait is only the time left: 300 ms after the start it is at most 700. The check
            // above keeps this subtraction from wrapping.
            if (platform::net::poll_writable(fd, kTalkStreamSendLimitMs - elapsed) <= 0) break;
            // Skip what went out already.
            size_t skip = sent;
            iovec rest[2];
            int count = 0;
            for (const iovec& piece : pieces) {
                // With a 100-byte header and 130 bytes sent, the header is passed over and skip
                // falls to 30, so the next send starts at byte 30 of the data.
                if (skip >= piece.iov_len) {
                    skip -= piece.iov_len;
                    continue;
                }
                rest[count++] = {static_cast<char*>(piece.iov_base) + skip, piece.iov_len - skip};
                skip = 0;
            }
            msghdr more{};
            more.msg_iov = rest;
            more.msg_iovlen = static_cast<size_t>(count);
            n = ::sendmsg(fd, &more, MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full buffer or an interrupting signal leads back to the poll with the remaining
            // time; other errors end the block.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
            if (n > 0) sent += static_cast<size_t>(n);
        }
    }
    // A block that never started, a negative fd and a send given up midway each count as one lost
    // block.
    if (sent < total) {
        std::lock_guard lock(mutex_);
        ++lost_;
    }
}

}  // namespace zandor
