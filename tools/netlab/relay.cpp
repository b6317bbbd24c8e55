/*
 * Runs a packet relay on one background thread. `start` binds the socket, hands it to a UDP or TCP
 * engine and starts the thread; `loop` then alternates between waiting in `poll` and letting the
 * engine handle ready descriptors and due timers. Callers do not reach into the running engine:
 * they use the stop flag, the wake descriptor and a copy of the counters under a mutex.
 */
#include "tools/netlab/relay.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "platform/base/thread_start.h"
#include "tools/netlab/relay_engine.h"

namespace netlab {

namespace net = platform::net;

uint64_t relay_now_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Mixes a stream number into a seed. Each step is reversible in 64-bit arithmetic (odd
// multipliers, xor with a right shift), so for one seed two different streams never get the same
// result.
uint64_t derive_seed(uint64_t seed, uint64_t stream) {
    uint64_t z = seed + 0x9E3779B97F4A7C15ull * (stream + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::unique_ptr<Relay> Relay::start(const RelayConfig& config, std::string* error) {
    auto fail = [&](const std::string& what, int err) {
        if (error) *error = what + ": " + std::strerror(err);
        return nullptr;
    };
    if (config.target.port == 0) {
        if (error) *error = "no target port";
        return nullptr;
    }
    const bool udp = config.protocol == RelayProtocol::kUdp;
    net::Socket listener = udp ? net::udp_socket() : net::tcp_socket();
    if (!listener) return fail("socket", errno);
    net::set_reuse(listener, false);
    // The socket helpers return a negative error number, hence `-rc` for the message.
    if (int rc = net::bind_to(listener, config.listen); rc < 0)
        return fail("bind " + config.listen.to_string(), -rc);
    if (!udp) {
        if (int rc = net::listen_on(listener, 64); rc < 0) return fail("listen", -rc);
    }
    net::set_nonblocking(listener, true);
    net::set_buffer_sizes(listener, 1 << 20, 1 << 20);

    std::unique_ptr<Relay> relay(new Relay());
    // Read back after binding, since with port 0 the system picks the port, and before the socket
    // is moved into the engine.
    relay->local_ = net::local_endpoint(listener).value_or(config.listen);
    relay->engine_ = udp ? make_udp_engine(config, std::move(listener))
                         : make_tcp_engine(config, std::move(listener));
    // Started last, because `loop` uses `engine_` at once. The raw pointer stays valid since the
    // destructor joins the thread.
    if (!platform::TryStartThread(relay->thread_, [r = relay.get()] { r->loop(); })) {
        if (error) *error = "the system refused a thread";
        return nullptr;
    }
    return relay;
}

Relay::~Relay() {
    stop();
}

void Relay::stop() {
    // The flag is set before the signal, so the woken loop sees it. Without the signal, `poll`
    // could sleep on for up to a second. A repeated call finds the thread no longer joinable and
    // skips the join.
    stopping_.store(true);
    wake_.signal();
    if (thread_.joinable()) thread_.join();
}

RelayCounters Relay::counters() const {
    std::lock_guard<std::mutex> lock(counters_mutex_);
    return counters_;
}

void Relay::loop() {
    std::vector<pollfd> fds;
    while (!stopping_.load()) {
        fds.clear();
        // The wake descriptor must stay in slot 0: the engine is given the array from slot 1 on.
        fds.push_back({wake_.fd(), POLLIN, 0});
        engine_->add_fds(fds);
        uint64_t now = relay_now_ms();
        int timeout_ms = 1000;
        if (auto due = engine_->next_due_ms()) {
            // An overdue packet gives 0, one due in 20 ms gives 20, and one due in 1500 ms is cut
            // to 1000 and looked at again.
            timeout_ms = *due <= now ? 0 : static_cast<int>(std::min<uint64_t>(*due - now, 1000));
        }
        int n = poll(fds.data(), fds.size(), timeout_ms);
        if (n < 0 && errno != EINTR) break;
        if (fds[0].revents) wake_.drain();
        now = relay_now_ms();
        // After an interrupted `poll` `n` is negative and the `revents` are not used here, but the
        // timers below still run.
        if (n > 0) engine_->handle(fds.data() + 1, fds.size() - 1, now);
        engine_->run_timers(relay_now_ms());
        // The lock covers only the copy and ends with the iteration, so `counters` never waits for
        // a `poll`. Readers see the state of the last finished round.
        std::lock_guard<std::mutex> lock(counters_mutex_);
        counters_ = engine_->counters();
    }
}

std::string format_counters(const RelayCounters& c) {
    std::ostringstream out;
    auto path = [&](const char* name, const PathCounters& p) {
        out << name << "_RECEIVED=" << p.received << "\n"
            << name << "_RECEIVED_BYTES=" << p.received_bytes << "\n"
            << name << "_DELIVERED=" << p.delivered << "\n"
            << name << "_DELIVERED_BYTES=" << p.delivered_bytes << "\n"
            << name << "_DROPPED=" << p.dropped << "\n"
            << name << "_DUPLICATED=" << p.duplicated << "\n"
            << name << "_REORDERED=" << p.reordered << "\n"
            << name << "_OVERFLOW=" << p.overflow << "\n"
            << name << "_DELAY_TOTAL_MS=" << p.delay_total_ms << "\n";
    };
    path("UP", c.up);
    path("DOWN", c.down);
    out << "SESSIONS=" << c.sessions << "\n"
        << "REFUSED=" << c.refused << "\n"
        << "SEND_ERRORS=" << c.send_errors << "\n"
        << "CONNECT_FAILURES=" << c.connect_failures << "\n";
    return out.str();
}

}  // namespace netlab
