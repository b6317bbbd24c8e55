/*
 * Plays a CTP device with plain threads: the constructor opens a loopback listener and starts one
 * accepting thread, which gives each client its own session thread. A session gathers bytes until
 * a whole request is there, passes its name and body to answer() and sends back the text it
 * returns. The mutex guards the canned replies, the recorded requests and the growth of the
 * session list, while the atomic stop flag ends the loops. Replies are looked up as a request is
 * answered, so a test sets them before it sends the command.
 */
#include "tests/zandor_config/fake_ctp_device.h"

#include <strings.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

namespace zandor::testing {

namespace net = platform::net;

namespace {

// Bounds how long an idle thread waits before it looks at stopping_ again, and so how long the
// destructor waits for it.
constexpr uint32_t kPollMs = 50;

std::string ok_body(const std::string& body) {
    return "CTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

// Port 0 lets the system pick a free port, which is read back after the bind. The thread starts
// last, when the listener is ready and the members declared after acceptor_ exist too.
FakeCtpDevice::FakeCtpDevice(FakeIdentity identity) : identity_(std::move(identity)) {
    listener_ = net::tcp_socket();
    net::set_reuse(listener_, false);
    net::bind_to(listener_, {net::kLoopback, 0});
    net::listen_on(listener_, 16);
    port_ = net::local_endpoint(listener_)->port;
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The acceptor is joined first because it alone adds to sessions_; after that the vector can be
// walked without the mutex.
FakeCtpDevice::~FakeCtpDevice() {
    stopping_ = true;
    acceptor_.join();
    for (std::thread& t : sessions_)
        t.join();
}

// Login and "cfgsvr -list" are answered before this table is consulted, so a reply set here does
// not change those two.
void FakeCtpDevice::set_reply(const std::string& name, const std::string& raw) {
    std::lock_guard lock(mutex_);
    replies_[name] = raw;
}

void FakeCtpDevice::set_body(const std::string& name, const std::string& body) {
    set_reply(name, ok_body(body));
}

std::vector<SeenRequest> FakeCtpDevice::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

SeenRequest FakeCtpDevice::last() {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? SeenRequest{} : requests_.back();
}

void FakeCtpDevice::accept_loop() {
    while (!stopping_) {
        net::Socket client = net::accept_with_timeout(listener_, kPollMs, nullptr);
        if (!client) continue;
        std::lock_guard lock(mutex_);
        // The lambda is mutable so that it can move its captured socket into serve(), which then
        // owns it.
        sessions_.emplace_back([this, c = std::move(client)]() mutable { serve(std::move(c)); });
    }
}

void FakeCtpDevice::serve(net::Socket client) {
    std::string buffer;
    char chunk[4096];
    while (!stopping_) {
        const int ready = net::poll_readable(client.fd(), kPollMs);
        if (ready < 0) return;
        if (ready == 0) continue;
        const ssize_t n = ::recv(client.fd(), chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<size_t>(n));
        for (;;) {
            const size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) break;
            const std::string head = buffer.substr(0, end + 2);
            size_t length = 0;
            const size_t cl = head.find("\r\nContent-Length:");
            // 17 is the length of the text searched for: the line end's 2 characters and the 15 of
            // "Content-Length:". Without the header the length stays 0.
            if (cl != std::string::npos) length = std::strtoul(head.c_str() + cl + 17, nullptr, 10);
            // With the head ending at 40 and a length of 10, 54 bytes must be there; until then
            // the loop goes back to recv. Bytes past the request stay in the buffer for the next
            // one.
            if (buffer.size() < end + 4 + length) break;
            const std::string body = buffer.substr(end + 4, length);
            buffer.erase(0, end + 4 + length);
            char name[64] = {};
            std::sscanf(head.c_str(), "CMD %63s", name);
            const std::string reply = answer(name, body);
            net::send_all(client, reply.data(), reply.size(), 2000);
        }
    }
}

std::string FakeCtpDevice::answer(const std::string& name, const std::string& body) {
    // Matched by prefix only, so any user and password log in. Both built-in answers return before
    // the lock and the recording.
    if (name == "cfgusr" && body.rfind("-login ", 0) == 0) {
        return ok_body("-clientid CLT1\r\n-right " + std::to_string(identity_.rights) + "\r\n\r\n");
    }
    if (name == "cfgsvr" && body == "-list\r\n\r\n") {
        char info[512];
        std::snprintf(info, sizeof info,
                      "-svrname fake\r\n-svrno FK1\r\n-versoft %s\r\n-typeid %d\r\n-hwflags "
                      "%d\r\n-almin %d\r\n-almout %d\r\n-achnamnt 1\r\n-chnamnt %d\r\n\r\n",
                      identity_.software_version.c_str(), identity_.device_type,
                      identity_.hardware_flags, identity_.alarm_inputs, identity_.alarm_outputs,
                      identity_.video_channels);
        return ok_body(info);
    }
    std::lock_guard lock(mutex_);
    requests_.push_back({name, body});
    auto it = replies_.find(name);
    return it != replies_.end() ? it->second : "CTP/1.0 200 OK\r\n\r\n";
}

}  // namespace zandor::testing
