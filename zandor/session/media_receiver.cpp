/*
 * Runs the threads that read media sockets and pass packets, data notices and silence reports to a
 * sink. The base class handles starting, stopping and waiting: each wait polls the socket together
 * with a wake descriptor, so that End need not sit out a time-out. The stream receiver feeds TCP
 * bytes to a parser, while the datagram receiver filters by sender and feeds a reorder window;
 * both get whole packets back through a private handler call and forward them to the sink. The run
 * state is shared between the owner and the thread and is therefore atomic.
 */
#include "zandor/session/media_receiver.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/clock.h"

namespace zandor {

namespace net = platform::net;

CMediaReceiver::CMediaReceiver(MediaPacketSink& sink, net::Socket socket)
    : sink_(sink), socket_(std::move(socket)) {
    SetName("CtpMediaReceiver");
}

CMediaReceiver::~CMediaReceiver() {
    End();
}

bool CMediaReceiver::Begin() {
    if (!socket_) return false;
    try {
        Start();
    } catch (const CThreadException&) {
        // The derived constructor has already set a running state, so it is cleared here or
        // Running would report a thread that does not exist.
        run_state_ = kRunStop;
        return false;
    }
    return true;
}

void CMediaReceiver::End() {
    // The state is cleared before the signal, so a thread that wakes finds the stop already in
    // force; the join comes last.
    run_state_ = kRunStop;
    wake_.signal();
    Terminate(0, true);
}

uint16_t CMediaReceiver::LocalPort() const {
    auto local = net::local_endpoint(socket_);
    return local ? local->port : 0;
}

int CMediaReceiver::WaitReadable(uint32_t timeout_ms) {
    pollfd fds[2] = {{socket_.fd(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    for (;;) {
        if (!ShouldRun()) return -1;
        const int r = ::poll(fds, 2, static_cast<int>(timeout_ms));
        // An interrupted poll starts over with the full time-out, so the wait can last longer than
        // asked.
        if (r < 0 && errno == EINTR) continue;
        // The stop is tested before the socket, so pending media cannot delay it.
        if (r < 0 || (fds[1].revents & POLLIN) || !ShouldRun()) return -1;
        return r == 0 ? 0 : 1;
    }
}

// Polls the wake descriptor alone, because a closed socket counts as readable and would end the
// pause at once.
void CMediaReceiver::Pause(uint32_t ms) {
    pollfd fd{wake_.fd(), POLLIN, 0};
    if (ShouldRun()) ::poll(&fd, 1, static_cast<int>(ms));
}

// ---------------------------------------------------------------------------

CStreamReceiver::CStreamReceiver(MediaPacketSink& sink, net::Socket socket,
                                 std::vector<uint8_t> initial)
    : CMediaReceiver(sink, std::move(socket)), initial_(std::move(initial)) {
    run_state_ = kRunRunning;
}

CStreamReceiver::~CStreamReceiver() {
    // Has to happen here and not just in the base destructor: the thread uses the parser and the
    // buffer of this class, which are gone by the time the base destructor runs.
    End();
}

void CStreamReceiver::OnStreamPacket(const uint8_t* packet, size_t length) {
    sink_.OnMediaPacket(packet, length, MediaPacketLayout::kStream);
}

void CStreamReceiver::CountIdle() {
    ++idle_periods_;
    // Periods last half a second, so every second one makes an idle second and the tenth, after
    // about 5 s, raises the alarm and restarts the count.
    if (idle_periods_ % 2 == 0) sink_.OnIdleSecond();
    if (idle_periods_ >= kIdleAlarmPeriods) {
        sink_.OnIdleAlarm();
        idle_periods_ = 0;
    }
}

uint32_t CStreamReceiver::Run() {
    if (!initial_.empty()) {
        // These bytes precede anything still in the socket, so they must be parsed first to keep
        // the stream in order.
        parser_.Feed(initial_.data(), initial_.size());
        initial_.clear();
    }
    uint8_t buffer[kStreamBufferBytes];
    while (ShouldRun()) {
        const int ready = WaitReadable(kStreamWaitMs);
        if (ready < 0) break;
        if (ready == 0) {
            CountIdle();
            continue;
        }
        const ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
        if (n > 0) {
            idle_periods_ = 0;
            sink_.OnMediaData();
            parser_.Feed(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Closed or broken: silence from now on; the owner decides.
        CountIdle();
        // Without the pause the loop would spin, as poll reports a closed socket readable every
        // time.
        Pause(kStreamWaitMs);
    }
    return 0;
}

// ---------------------------------------------------------------------------

CDatagramReceiver::CDatagramReceiver(MediaPacketSink& sink, net::Socket socket, uint32_t device_ip,
                                     std::string require_body, net::Endpoint require_to,
                                     uint32_t keepalive_ms)
    : CMediaReceiver(sink, std::move(socket)),
      device_ip_(device_ip),
      require_body_(std::move(require_body)),
      require_to_(require_to),
      keepalive_ms_(keepalive_ms),
      datagram_(kDatagramBytes) {
    run_state_ = kRunWaitingFirst;
}

CDatagramReceiver::~CDatagramReceiver() {
    // Joins the thread while the window and the datagram buffer it uses still exist.
    End();
}

void CDatagramReceiver::OnOrderedPacket(const uint8_t* packet, size_t length) {
    sink_.OnMediaPacket(packet, length, MediaPacketLayout::kDatagram);
}

bool CDatagramReceiver::ReadOne() {
    net::Endpoint from;
    const ssize_t n = net::recv_from(socket_, datagram_.data(), datagram_.size(), &from);
    if (n < 0) return false;
    // Only the address is compared, not the port, so the device may send media from a port other
    // than the one "require" went to.
    if (from.ip != device_ip_) {
        // Only the device may feed the session.
        ++ignored_;
        return false;
    }
    // Keep-alives go to this endpoint, the port the media really comes from.
    last_from_ = from;
    window_.Push(datagram_.data(), static_cast<size_t>(n));
    return true;
}

void CDatagramReceiver::WaitFirst() {
    uint32_t silent_seconds = 0;
    while (run_state_.load() == kRunWaitingFirst && ShouldRun()) {
        const int ready = WaitReadable(kFirstDatagramWaitMs);
        if (ready < 0) return;
        if (ready > 0) {
            if (ReadOne()) {
                uint32_t expected = kRunWaitingFirst;
                // Changes the state only if it is still waiting; a plain store could overwrite a
                // stop set by End in the meantime.
                run_state_.compare_exchange_strong(expected, kRunRunning);
            }
            continue;
        }
        // Requests sent as datagrams can get lost, so the body is repeated after each silent
        // second; an empty body, as with multicast, sends nothing.
        if (!require_body_.empty())
            net::send_to(socket_, require_body_.data(), require_body_.size(), require_to_);
        ++silent_seconds;
        if (silent_seconds % 2 == 0) sink_.OnIdleSecond();
        if (silent_seconds > kIdleAlarmPeriods) {
            sink_.OnIdleAlarm();
            silent_seconds = 0;
        }
    }
}

uint32_t CDatagramReceiver::Run() {
    WaitFirst();
    require_body_.clear();
    if (!ShouldRun()) return 0;
    sink_.OnMediaData();
    uint32_t last_keepalive = platform::tick_ms();
    while (ShouldRun()) {
        const uint32_t now = platform::tick_ms();
        if (now - last_keepalive >= keepalive_ms_) {
            // Keeps the path from the device open (NAT and firewall state).
            const uint8_t zero = 0;
            if (net::send_to(socket_, &zero, 1, last_from_) == 1) ++keepalives_;
            // Moves on even when the send failed, so the next try comes a full interval later; the
            // counter above takes successful sends only.
            last_keepalive = now;
        }
        const uint32_t until_keepalive = keepalive_ms_ - (now - last_keepalive);
        // Waits no longer than the next keep-alive allows: with 30000 ms set and 29800 ms gone,
        // the wait is 200 ms. Such a short wait is not counted as a silent period below.
        const uint32_t wait = until_keepalive < kStreamWaitMs ? until_keepalive : kStreamWaitMs;
        const int ready = WaitReadable(wait);
        if (ready < 0) break;
        if (ready > 0) {
            if (ReadOne()) {
                idle_periods_ = 0;
                sink_.OnMediaData();
            }
            continue;
        }
        if (wait < kStreamWaitMs) continue;  // woke for the keep-alive only
        ++idle_periods_;
        if (idle_periods_ % 2 == 0) sink_.OnIdleSecond();
        if (idle_periods_ >= kIdleAlarmPeriods) sink_.OnIdleAlarm();
    }
    return 0;
}

}  // namespace zandor
