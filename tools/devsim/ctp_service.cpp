/*
 * Runs the simulated device's TCP side: it accepts connections, serves each session on a thread of
 * its own and pushes notifications to the sessions that opened an alarm channel. Connections the
 * device dials itself join the accepted ones in the same spawn step, after a hello text. A
 * finished session marks itself done, and the accept loop later joins and drops it. One mutex
 * guards the session list, the alarm set and the issued client ids. Stopping ends the two loops
 * first and the sessions after them.
 */
#include "tools/devsim/ctp_service.h"

#include <sys/socket.h>

#include <cstdio>

#include "platform/base/clock.h"
#include "platform/base/thread_start.h"
#include "tools/devsim/ctp_session.h"

namespace devsim {

namespace net = platform::net;

namespace {
constexpr int kBacklog = 128;
// Also bounds how long an idle accept or notify loop takes to notice that the service is stopping.
constexpr uint32_t kPollMs = 100;
constexpr size_t kSessionLimit = 1024;
constexpr size_t kOversizeBody = 6000;
}  // namespace

CtpService::CtpService(DeviceConfig config) : config_(std::move(config)) {}

CtpService::~CtpService() {
    stop();
}

bool CtpService::start(std::string* error) {
    if (!config_.commands_file.empty() && !table_.load_file(config_.commands_file, error)) {
        return false;
    }
    auto ip = net::parse_ipv4(config_.bind_address);
    if (!ip) {
        *error = "bad bind address " + config_.bind_address;
        return false;
    }
    listener_ = net::tcp_socket();
    if (!listener_ || net::set_reuse(listener_, false) != 0 ||
        net::bind_to(listener_, {*ip, config_.ctp_port}) != 0 ||
        net::listen_on(listener_, kBacklog) != 0) {
        *error =
            "cannot listen on " + config_.bind_address + ":" + std::to_string(config_.ctp_port);
        return false;
    }
    // Read back from the socket, because with a configured port of 0 the system picks one.
    port_ = net::local_endpoint(listener_)->port;
    // If the notifier is refused, the acceptor is already running, which is why the failure path
    // goes through stop().
    if (!platform::TryStartThread(acceptor_, [this] { accept_loop(); }) ||
        (config_.notify_every_ms > 0 &&
         !platform::TryStartThread(notifier_, [this] { notify_loop(); }))) {
        *error = "the system refused a thread";
        stop();
        return false;
    }
    if (!config_.call_home.empty()) {
        uint32_t home_ip;
        uint16_t home_port;
        if (!parse_endpoint(config_.call_home, &home_ip, &home_port)) {
            *error = "bad call-home endpoint " + config_.call_home;
            return false;
        }
        net::Socket s = net::tcp_socket();
        if (!s || net::connect_with_timeout(s, {home_ip, home_port}, 3000) != 0) {
            *error = "cannot reach " + config_.call_home;
            return false;
        }
        const std::string hello =
            "-sn " + config_.serial + "\r\n-devid " + config_.device_id + "\r\n\r\n";
        spawn(std::move(s), hello);
    }
    return true;
}

void CtpService::stop() {
    // The exchange lets just the first call do the work, so the destructor may follow an explicit
    // stop or a failed start.
    if (stopping_.exchange(true)) return;
    if (acceptor_.joinable()) acceptor_.join();
    if (notifier_.joinable()) notifier_.join();
    {
        // With stopping_ set, spawn() adds nothing more, and one already under way holds this
        // mutex until its session is listed, so this pass reaches every session.
        std::lock_guard lock(mutex_);
        for (Running& r : sessions_)
            r.session->shutdown();
    }
    // Joined without the mutex: a session thread takes it in remove_session() on its way out, and
    // holding it here would deadlock.
    for (Running& r : sessions_) {
        if (r.thread.joinable()) r.thread.join();
    }
    sessions_.clear();
    listener_.close();
}

void CtpService::accept_loop() {
    while (!stopping_.load()) {
        int error = 0;
        net::Socket s = net::accept_with_timeout(listener_, kPollMs, nullptr, &error);
        reap();
        if (s) spawn(std::move(s), {});
    }
}

void CtpService::spawn(net::Socket socket, const std::string& hello) {
    std::lock_guard lock(mutex_);
    // Finished sessions count towards the limit until reap() removes them.
    if (stopping_.load() || sessions_.size() >= kSessionLimit) return;
    // Sent before the session's thread exists, so the hello precedes anything the session writes.
    if (!hello.empty()) net::send_all(socket, hello.data(), hello.size(), 3000);
    ++counters_.sessions;
    // The thread keeps a reference to this entry. That works because list nodes stay in place when
    // others are added, removed or spliced.
    Running& r = sessions_.emplace_back();
    r.session = std::make_unique<CtpSession>(*this, std::move(socket));
    // Refused a thread, the session is closed unserved.
    if (!platform::TryStartThread(r.thread, [this, &r] {
            r.session->run();
            remove_session(r.session.get());
            ++counters_.sessions_ended;
            // Must come last: once done is set, reap() may join the thread and destroy the entry.
            r.done = true;
        })) {
        // The mutex is still held, so the last entry is the one just added.
        sessions_.pop_back();
    }
}

// Finished entries are moved to a local list under the mutex but joined after it is released, so a
// slow thread exit does not hold up other users of the list.
void CtpService::reap() {
    std::list<Running> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (it->done.load()) {
                // Taken before the splice, after which the iterator walks the other list.
                auto next = std::next(it);
                finished.splice(finished.end(), sessions_, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    for (Running& r : finished)
        r.thread.join();
}

void CtpService::notify_loop() {
    uint32_t last = platform::tick_ms();
    while (!stopping_.load()) {
        platform::sleep_ms(kPollMs);
        // Checked once per poll, so the interval is in effect rounded up: 250 ms fires after about
        // 300.
        if (platform::tick_elapsed(last, platform::tick_ms()) < config_.notify_every_ms) continue;
        last = platform::tick_ms();
        push_notify({make_notify("alarm", "-type md\r\n-chn 0\r\n-onoff 1\r\n-recchn 0\r\n\r\n")});
    }
}

std::string CtpService::make_notify(const std::string& kind, const std::string& body, bool sized,
                                    const std::string& host) {
    std::string out = "NOTIFY " + kind + " CTP/1.0\r\n";
    // The sized form adds the headers and the blank line itself. The unsized form puts the body
    // straight after the first line and ignores the host, so the body must bring its own blank
    // line; an empty one becomes just that line.
    if (sized) {
        if (!host.empty()) out += "Host: " + host + "\r\n";
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } else {
        out += body.empty() ? "\r\n" : body;
    }
    return out;
}

// The result counts the alarm sessions addressed, not the sends that succeeded. With the double
// fault, neighbours are joined into one write: three messages go out as first plus second, then
// the third.
int CtpService::push_notify(const std::vector<std::string>& messages) {
    std::vector<std::string> writes;
    if (config_.faults & kFaultOversizeNotify) {
        writes.push_back(
            "NOTIFY message CTP/1.0\r\nContent-Length: " + std::to_string(kOversizeBody) +
            "\r\n\r\n" + std::string(kOversizeBody, 'x'));
    }
    for (size_t i = 0; i < messages.size(); ++i) {
        if ((config_.faults & kFaultDoubleNotify) && i + 1 < messages.size()) {
            writes.push_back(messages[i] + messages[i + 1]);
            ++i;
        } else {
            writes.push_back(messages[i]);
        }
    }
    // Held through the sends, so that no session can leave the set and be destroyed while it is
    // being written to.
    std::lock_guard lock(mutex_);
    for (CtpSession* s : alarm_sessions_) {
        for (const std::string& w : writes)
            s->send(w);
    }
    return static_cast<int>(alarm_sessions_.size());
}

std::string CtpService::issue_client_id() {
    std::lock_guard lock(mutex_);
    char id[20];
    // Padded to eight digits, so 7 gives CLT00000007; even a ten-digit number fits the buffer.
    std::snprintf(id, sizeof id, "CLT%08u", next_client_++);
    client_ids_.insert(id);
    return id;
}

bool CtpService::known_client_id(const std::string& id) {
    std::lock_guard lock(mutex_);
    return id == config_.attach_id || client_ids_.count(id) > 0;
}

// The write mutex keeps replies and notifications from different threads from mixing on one
// connection. With the split fault the bytes go out in threes with a pause after each piece, so 10
// bytes become 3, 3, 3 and 1.
void CtpService::write(int fd, const std::string& bytes, std::mutex& write_mutex) {
    std::lock_guard lock(write_mutex);
    net::Socket borrowed(fd);
    if (config_.faults & kFaultSplitWrites) {
        for (size_t at = 0; at < bytes.size(); at += 3) {
            net::send_all(borrowed, bytes.data() + at, std::min<size_t>(3, bytes.size() - at),
                          3000);
            platform::sleep_ms(config_.split_pause_ms);
        }
    } else {
        net::send_all(borrowed, bytes.data(), bytes.size(), 3000);
    }
    // The descriptor belongs to the caller, so the temporary wrapper gives it up before it is
    // destroyed.
    borrowed.release();
}

// The set holds plain pointers, so a session has to pass through remove_session() before it is
// destroyed; its thread does that after run().
void CtpService::add_alarm_channel(CtpSession* session) {
    std::lock_guard lock(mutex_);
    alarm_sessions_.insert(session);
    ++counters_.alarm_channels;
}

void CtpService::remove_session(CtpSession* session) {
    bool alarm = false;
    {
        std::lock_guard lock(mutex_);
        alarm = alarm_sessions_.erase(session) > 0;
        if (alarm) --counters_.alarm_channels;
    }
    // Called after the mutex is released, and just for sessions that had an alarm channel; the
    // null data and zero length carry no input.
    if (alarm) alarm_input(*session, nullptr, 0);
}

// Dials the call-home endpoint again and opens with the connection id in the hello. A bad endpoint
// or failed connect ends it quietly, with nothing counted.
void CtpService::connect_back(const std::string& connection_id) {
    uint32_t ip;
    uint16_t port;
    if (!parse_endpoint(config_.call_home, &ip, &port)) return;
    net::Socket s = net::tcp_socket();
    if (!s || net::connect_with_timeout(s, {ip, port}, 3000) != 0) return;
    ++counters_.connect_backs;
    spawn(std::move(s), "-connid " + connection_id + "\r\n\r\n");
}

}  // namespace devsim
