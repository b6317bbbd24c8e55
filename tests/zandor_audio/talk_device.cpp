/*
 * Plays the receiving end of talk for tests, with one background thread that does all socket
 * reading. The constructor binds the sockets and starts serve(), which polls them, passes the
 * bytes to a PlayAudioReader and has answer() reply to other requests. Payloads are appended under
 * mutex_ with generation_ raised, and that wakes wait() in the test's thread. The getters return
 * copies taken under the same lock. Sessions belong to the serving thread alone and need no lock.
 */
#include "tests/zandor_audio/talk_device.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>

namespace talktest {

namespace net = platform::net;

namespace {

constexpr uint32_t kPollMs = 50;
constexpr size_t kMessageLimit = 64 * 1024;

}  // namespace

void PlayAudioReader::feed(
    const uint8_t* data, size_t bytes, std::vector<std::vector<uint8_t>>* out,
    const std::function<void(const std::string&, const std::string&)>& other) {
    buffer_.append(reinterpret_cast<const char*>(data), bytes);
    for (;;) {
        const size_t end = buffer_.find("\r\n\r\n");
        if (end == std::string::npos) {
            // The limit concerns a head whose blank line has not come yet. The flag is never
            // reset, so one bad message marks the reader for good.
            if (buffer_.size() > kMessageLimit) malformed_ = true;
            return;
        }
        const std::string head = buffer_.substr(0, end + 4);
        char name[64] = {};
        if (std::sscanf(head.c_str(), "CMD %63s CTP/1.0\r\n", name) != 1) {
            malformed_ = true;
            // Without a readable head there is no telling where the next message starts, so
            // everything buffered is dropped.
            buffer_.clear();
            return;
        }
        size_t length = 0;
        const size_t at = head.find("Content-Length: ");
        // 16 is the length of "Content-Length: ". Without that header the length stays 0 and the
        // body is empty.
        if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
        // Nothing is erased yet, so the next feed parses the same head again with more bytes
        // behind it. A 480-byte payload has a 46-byte head, so end is 42 and the message is
        // complete at 526 bytes.
        if (buffer_.size() < end + 4 + length) return;
        const std::string body = buffer_.substr(end + 4, length);
        buffer_.erase(0, end + 4 + length);
        if (std::strcmp(name, "playaudio") == 0) {
            // The exact form, byte for byte.
            const std::string expected =
                "CMD playaudio CTP/1.0\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
            // An extra header or a length written as "0480" is flagged, yet the payload is still
            // delivered.
            if (head != expected) malformed_ = true;
            out->emplace_back(body.begin(), body.end());
        } else if (other) {
            other(name, body);
        } else {
            malformed_ = true;
        }
    }
}

TalkDevice::TalkDevice() {
    // The datagram target sends to the port of the device's TCP service.
    for (int attempt = 0; attempt < 20 && !ok(); ++attempt) {
        listener_ = net::tcp_socket();
        udp_ = net::udp_socket();
        if (net::bind_to(listener_, {net::kLoopback, 0}) < 0 || net::listen_on(listener_, 8) < 0) {
            continue;
        }
        port_ = net::local_endpoint(listener_)->port;
        if (net::bind_to(udp_, {net::kLoopback, port_}) < 0) {
            // Another program may hold this UDP number. Closing both makes ok() false, so the loop
            // tries a new port.
            listener_.close();
            udp_.close();
        }
    }
    if (ok()) thread_ = std::thread([this] { serve(); });
}

TalkDevice::~TalkDevice() {
    stop_.store(true);
    // serve() checks stop_ after each poll of at most 50 ms, so the join is short. It must finish
    // before the members the thread uses are destroyed.
    if (thread_.joinable()) thread_.join();
}

std::vector<std::vector<uint8_t>> TalkDevice::stream_payloads() const {
    std::lock_guard lock(mutex_);
    return stream_;
}

std::vector<std::vector<uint8_t>> TalkDevice::datagram_payloads() const {
    std::lock_guard lock(mutex_);
    return datagrams_;
}

bool TalkDevice::wait(const std::function<bool(const TalkDevice&)>& done,
                      uint32_t timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock lock(mutex_);
    for (;;) {
        // Noted before unlocking: a payload that arrives while `done` runs changes generation_, so
        // the wait below returns at once instead of missing it.
        const uint64_t seen = generation_;
        // `done` reads through the getters, which take the lock.
        lock.unlock();
        if (done(*this)) return true;
        lock.lock();
        if (!arrived_.wait_until(lock, deadline, [&] { return generation_ != seen; })) {
            lock.unlock();
            // One last check at the deadline, again without the lock.
            return done(*this);
        }
    }
}

void TalkDevice::answer(Session& session, const std::string& name) {
    std::string reply = "CTP/1.0 200 OK\r\n\r\n";
    if (name == "cfgusr") {
        const std::string body = "-clientid talktest01\r\n-right 3\r\n\r\n";
        reply =
            "CTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } else if (name == "cfgsvr") {
        const std::string body =
            "-svrname \"talk\"\r\n-svrno TALK0001\r\n-achnamnt 1\r\n-chnamnt 1\r\n\r\n";
        reply =
            "CTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } else if (name == "setalrm") {
        // This does not raise generation_, so wait() is not woken by it.
        alarm_channels_.fetch_add(1);
    }
    net::send_all(session.socket, reply.data(), reply.size(), 1000);
}

void TalkDevice::serve() {
    std::list<Session> sessions;
    std::vector<uint8_t> buffer(64 * 1024);
    while (!stop_.load()) {
        // Rebuilt each round: entry 0 is the listener, 1 the UDP socket, and sessions follow from
        // 2 in list order.
        std::vector<pollfd> fds = {{listener_.fd(), POLLIN, 0}, {udp_.fd(), POLLIN, 0}};
        for (Session& s : sessions)
            fds.push_back({s.socket.fd(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), kPollMs) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::recv(udp_.fd(), buffer.data(), buffer.size(), 0);
            if (n > 0) {
                // One datagram holds exactly one message.
                PlayAudioReader reader;
                std::vector<std::vector<uint8_t>> got;
                reader.feed(buffer.data(), static_cast<size_t>(n), &got);
                // A truncated datagram leaves the reader waiting for more without an error; the
                // count of messages catches it.
                if (reader.malformed() || got.size() != 1) malformed_.store(true);
                std::lock_guard lock(mutex_);
                datagrams_.insert(datagrams_.end(), got.begin(), got.end());
                ++generation_;
                arrived_.notify_all();
            }
        }
        size_t index = 2;
        // index advances even when a session is erased, because fds still has its entry; `it` then
        // already points at the next session.
        for (auto it = sessions.begin(); it != sessions.end(); ++index) {
            if (!(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
                ++it;
                continue;
            }
            const ssize_t n = ::recv(it->socket.fd(), buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                it = sessions.erase(it);
                continue;
            }
            std::vector<std::vector<uint8_t>> got;
            Session& session = *it;
            // Requests are answered during the feed, in the order they came, before this read's
            // payloads are published.
            it->reader.feed(
                buffer.data(), static_cast<size_t>(n), &got,
                [&](const std::string& name, const std::string&) { answer(session, name); });
            if (it->reader.malformed()) malformed_.store(true);
            if (!got.empty()) {
                std::lock_guard lock(mutex_);
                stream_.insert(stream_.end(), got.begin(), got.end());
                ++generation_;
                arrived_.notify_all();
            }
            ++it;
        }
        // New sessions last: `fds` describes the sessions above.
        if (fds[0].revents & POLLIN) {
            net::Endpoint from;
            net::Socket accepted = net::accept_with_timeout(listener_, 0, &from);
            if (accepted) sessions.push_back({std::move(accepted), {}});
        }
    }
}

}  // namespace talktest
