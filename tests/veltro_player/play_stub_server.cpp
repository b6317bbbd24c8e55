/*
 * Runs a one-connection TCP server on its own thread. The constructor binds and listens before the
 * thread starts, so a client may connect as soon as the object exists. Serve() takes one peer,
 * reads its request line, publishes it under the mutex, waits out the hold, then sends the reply
 * and the stream. Its waiting loops go in 50 ms steps and check stop_, which lets the destructor
 * join soon; the sends do not check it.
 */
#include "tests/veltro_player/play_stub_server.h"

#include "platform/base/clock.h"

namespace player_test {
namespace net = platform::net;
namespace {

constexpr uint32_t kAcceptWaitMs = 10000;
constexpr uint32_t kRequestWaitMs = 3000;
constexpr uint32_t kSendWaitMs = 5000;
constexpr size_t kRequestMaxBytes = 4096;
// Without a reply the connection is held this long (the client's limit is
// 2.5 s).
constexpr uint32_t kSilentHoldMs = 4000;

}  // namespace

PlayStubServer::PlayStubServer(std::string reply, std::vector<uint8_t> stream,
                               uint32_t reply_delay_ms)
    : reply_(std::move(reply)), stream_(std::move(stream)), reply_delay_ms_(reply_delay_ms) {
    listener_ = net::tcp_socket();
    net::set_reuse(listener_, false);
    // Port 0 lets the system pick a free port, which is read back below.
    net::bind_to(listener_, net::Endpoint{*net::parse_ipv4("127.0.0.1"), 0});
    net::listen_on(listener_, 4);
    port_ = net::local_endpoint(listener_)->port;
    thread_ = std::thread([this] { Serve(); });
}

PlayStubServer::~PlayStubServer() {
    // Set before the join; otherwise the join could last for the whole accept wait or silent hold.
    stop_ = true;
    thread_.join();
}

std::string PlayStubServer::request() const {
    std::lock_guard lock(mutex_);
    return request_;
}

void PlayStubServer::Serve() {
    net::Endpoint from;
    net::Socket peer;
    const uint32_t waiting = platform::tick_ms();
    while (!peer && !stop_ && platform::tick_elapsed(waiting, platform::tick_ms()) < kAcceptWaitMs)
        peer = net::accept_with_timeout(listener_, 50, &from, nullptr);
    if (!peer) return;
    ++connections_;
    std::string request;
    const uint32_t start = platform::tick_ms();
    char c = 0;
    while (request.size() < kRequestMaxBytes && !stop_ &&
           platform::tick_elapsed(start, platform::tick_ms()) < kRequestWaitMs) {
        // One byte at a time, so nothing after the line feed is consumed here.
        if (net::poll_readable(peer.fd(), 50) <= 0) continue;
        if (net::recv_some(peer, &c, 1) != 1) break;
        request.push_back(c);
        if (c == '\n') break;
    }
    {
        std::lock_guard lock(mutex_);
        request_ = request;
    }
    // The client's hold: it gives up, or the reply is due.
    const uint32_t held = platform::tick_ms();
    const uint32_t hold_ms = reply_.empty() ? kSilentHoldMs : reply_delay_ms_;
    while (!stop_ && platform::tick_elapsed(held, platform::tick_ms()) < hold_ms) {
        // Bytes that arrive during the hold are dropped; a closed or failed connection ends the
        // serving with no reply sent.
        if (net::poll_readable(peer.fd(), 50) > 0 && net::recv_some(peer, &c, 1) <= 0) return;
    }
    if (reply_.empty()) return;
    net::send_all(peer, reply_.data(), reply_.size(), kSendWaitMs);
    if (!stream_.empty()) net::send_all(peer, stream_.data(), stream_.size(), kSendWaitMs);
}

}  // namespace player_test
