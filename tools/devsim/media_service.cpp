/*
 * Answers the media commands of the CTP service and streams the clip or the tone to clients. A
 * session is created first; a medium is then requested by a CTP command, which answers on the same
 * TCP connection or starts a multicast stream, or by a UDP datagram, which starts a stream back to
 * its sender. UDP and multicast streams each have a thread, while a TCP stream occupies the
 * command that asked for it. Call attach before the CTP service starts, and start after it. The
 * session and stream tables are shared between threads under mutex_.
 */
#include "tools/devsim/media_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/base/clock.h"
#include "platform/base/thread_start.h"
#include "tools/devsim/ctp_session.h"
#include "tools/devsim/session_text.h"

namespace devsim {

namespace net = platform::net;

namespace {

// Bounds how long the UDP thread waits before it looks at stopping_ again, and so how long stop()
// waits for it.
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kSleepStepMs = 10;
constexpr uint32_t kSendTimeoutMs = 3000;
constexpr size_t kSnapshotBytes = 3000;

// Only the first two and last two bytes are JPEG markers (start and end of image). The rest is
// filler, so the picture cannot be decoded.
Bytes fake_jpeg() {
    Bytes b(kSnapshotBytes, 0x5A);
    b[0] = 0xFF;
    b[1] = 0xD8;
    b[kSnapshotBytes - 2] = 0xFF;
    b[kSnapshotBytes - 1] = 0xD9;
    return b;
}

// True when the peer has closed the connection (data it sends is dropped).
bool peer_closed(int fd) {
    char scratch[256];
    // Reads until nothing is waiting, because a close shows up only after the data before it.
    // "Nothing to read" and an interrupted call mean the connection is still open; other errors
    // count as closed.
    for (;;) {
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
}

}  // namespace

MediaService::MediaService(MediaConfig config)
    : config_(std::move(config)), rotation_(config_.rotation) {}

MediaService::~MediaService() {
    stop();
}

bool MediaService::attach(CtpService& ctp, std::string* error) {
    // A missing clip path is no error: sound can still be streamed, and a video request over CTP
    // gets 503.
    if (!config_.clip_path.empty() && !clip_.load(config_.clip_path, error)) return false;
    ctp_ = &ctp;
    // This flag of the device decides the unit of video time stamps: 90 kHz ticks when set, else
    // milliseconds. It is set before any stream runs, because each generator copies the options.
    ts_90khz_ = (ctp.config().hardware_flags & 8) != 0;
    config_.generator.ts_90khz = ts_90khz_;
    // Hooks form a chain. The hook found here is asked only for commands that handle() does not
    // know, so services attached earlier keep their commands.
    auto previous = ctp.command_hook();
    ctp.set_command_hook(
        [this, previous](CtpSession& s, int fd, const std::string& name, const std::string& body) {
            return handle(s, fd, name, body) || (previous && previous(s, fd, name, body));
        });
    return true;
}

bool MediaService::start(std::string* error) {
    if (!ctp_) {
        *error = "media service not attached";
        return false;
    }
    auto ip = net::parse_ipv4(ctp_->config().bind_address);
    if (!ip) {
        *error = "bad bind address";
        return false;
    }
    // Read here and not in attach, since the CTP port may be ephemeral and is known only once that
    // service is bound.
    const uint16_t port =
        config_.udp_port < 0 ? ctp_->port() : static_cast<uint16_t>(config_.udp_port);
    udp_ = net::udp_socket();
    if (!udp_ || net::bind_to(udp_, {*ip, port}) != 0) {
        *error = "cannot bind UDP " + net::Endpoint{*ip, port}.to_string();
        return false;
    }
    // With port 0 the system chooses, so the real number is read back.
    udp_port_ = net::local_endpoint(udp_)->port;
    multicast_ = net::udp_socket();
    if (!multicast_ || net::bind_to(multicast_, {*ip, 0}) != 0) {
        *error = "cannot make the multicast socket";
        return false;
    }
    // Multicast leaves by the interface of the bind address. A TTL of 1 keeps it on the local
    // network, and the loop option lets a client on this same machine receive it.
    in_addr interface_address{htonl(*ip)};
    const unsigned char ttl = 1;
    const unsigned char loop = 1;
    ::setsockopt(multicast_.fd(), IPPROTO_IP, IP_MULTICAST_IF, &interface_address,
                 sizeof interface_address);
    ::setsockopt(multicast_.fd(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    ::setsockopt(multicast_.fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    // Started last, because udp_loop uses the sockets made above.
    if (!platform::TryStartThread(udp_thread_, [this] { udp_loop(); })) {
        *error = "the system refused a thread";
        return false;
    }
    return true;
}

void MediaService::stop() {
    // The first call does the work and later ones return at once, so the destructor may follow an
    // explicit stop().
    if (stopping_.exchange(true)) return;
    // Joined first, as this thread starts streams and reaps them.
    if (udp_thread_.joinable()) udp_thread_.join();
    std::list<Stream> streams;
    {
        std::lock_guard lock(mutex_);
        for (Stream& s : streams_)
            s.stop = true;
        // The streams are moved out under the lock and joined without it, so a slow thread does
        // not block commands. start_stream checks stopping_ under the same lock, so none is added
        // after this. All flags are set before the first join, which lets the threads end side by
        // side.
        streams.splice(streams.end(), streams_);
    }
    for (Stream& s : streams) {
        if (s.thread.joinable()) s.thread.join();
    }
}

std::vector<net::Endpoint> MediaService::udp_clients() {
    std::lock_guard lock(mutex_);
    return udp_clients_;
}

std::vector<net::Endpoint> MediaService::keepalive_senders() {
    std::lock_guard lock(mutex_);
    return keepalive_senders_;
}

std::string MediaService::rotation() {
    std::lock_guard lock(mutex_);
    return rotation_;
}

// Returns a shared pointer, so a session stays alive for its user even when "stopsess" removes it
// meanwhile.
std::shared_ptr<MediaService::Session> MediaService::find(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
}

void MediaService::reap() {
    std::list<Stream> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = streams_.begin(); it != streams_.end();) {
            auto next = std::next(it);
            // Splicing moves the list node without copying it, so the Stream a thread refers to
            // keeps its address. `done` is the last thing the thread sets, so the join below is
            // short.
            if (it->done.load()) finished.splice(finished.end(), streams_, it);
            it = next;
        }
    }
    for (Stream& s : finished) {
        if (s.thread.joinable()) s.thread.join();
    }
}

void MediaService::stop_streams(const std::shared_ptr<Session>& session) {
    std::list<Stream> mine;
    {
        std::lock_guard lock(mutex_);
        for (auto it = streams_.begin(); it != streams_.end();) {
            auto next = std::next(it);
            if (it->session == session) {
                // Signals and moves out only this session's streams. They are joined outside the
                // lock, and when this returns their threads have ended.
                it->stop = true;
                mine.splice(mine.end(), streams_, it);
            }
            it = next;
        }
    }
    for (Stream& s : mine) {
        if (s.thread.joinable()) s.thread.join();
    }
}

// The sending loop behind all three routes; only `send` differs. It runs on the caller's thread
// until a stop flag is set, `send` returns false or the generator has no more packets.
void MediaService::run_stream(const std::shared_ptr<Session>& session, bool video,
                              PacketLayout layout, const std::atomic<bool>& stop,
                              const std::function<bool(const Bytes&)>& send) {
    MediaGenerator generator(video ? &clip_ : nullptr, config_.generator, layout);
    // Sound goes at half the video interval, which matches 20 ms sound frames to 40 ms video
    // frames. The minimum of 1 keeps a pause when the interval is 0 or 1.
    const uint32_t interval =
        video ? config_.send_interval_ms : std::max<uint32_t>(1, config_.send_interval_ms / 2);
    auto running = [&] {
        return !stop.load() && !session->stopped.load() && !stopping_.load() && !ctp_->stopping();
    };
    while (running()) {
        // The session's request is handed on to this stream's generator, which jumps to a key
        // frame in the next call.
        if (video && session->want_key.exchange(false)) generator.request_key();
        const std::vector<Bytes> packets = generator.next_frame();
        if (packets.empty()) return;
        for (const Bytes& p : packets) {
            if (!send(p)) return;
        }
        // Sleeps in short steps so that a stop is noticed within about 10 ms. An interval of 25 is
        // slept as 10, 10 and 5.
        for (uint32_t slept = 0; slept < interval && running(); slept += kSleepStepMs)
            platform::sleep_ms(std::min(kSleepStepMs, interval - slept));
    }
}

void MediaService::stream_tcp(int fd, const std::shared_ptr<Session>& session, bool video) {
    ++counters_.streams;
    // The reply and the first packets go out together, as devices do.
    std::string pending = "CTP/1.0 200 OK\r\n\r\n";
    // A TCP stream is not in streams_ and has no stop flag of its own. It ends through the
    // session, the service or the peer.
    const std::atomic<bool> never{false};
    run_stream(session, video, PacketLayout::kStream, never, [&](const Bytes& p) {
        if (peer_closed(fd)) return false;
        // Only the first packet carries the reply in front. Clearing is needed because a
        // moved-from string may hold anything.
        std::string bytes = std::move(pending);
        pending.clear();
        bytes.append(p.begin(), p.end());
        // The descriptor stays the session's. It is wrapped only for send_all and released right
        // after.
        net::Socket borrowed(fd);
        const bool ok = net::send_all(borrowed, bytes.data(), bytes.size(), kSendTimeoutMs) ==
                        static_cast<ssize_t>(bytes.size());
        borrowed.release();
        return ok;
    });
}

void MediaService::start_stream(const std::shared_ptr<Session>& session, const std::string& media,
                                net::Endpoint to, bool multicast) {
    std::lock_guard lock(mutex_);
    if (stopping_.load()) return;
    for (const Stream& s : streams_) {
        // A repeated request for a medium that is still running changes nothing. Once the stream
        // has finished, the medium can be requested again.
        if (s.session == session && s.media == media && !s.done.load()) return;
    }
    ++counters_.streams;
    // The lock is held until s.thread is set, so reap and stop cannot meet a half-made stream. The
    // list keeps the reference valid for the thread.
    Stream& s = streams_.emplace_back();
    s.session = session;
    s.media = media;
    // A prefix test: a name that begins with "video" is video, anything else is sound.
    const bool video = media.rfind("video", 0) == 0;
    const bool started = platform::TryStartThread(s.thread, [this, &s, video, to, multicast] {
        for (uint32_t slept = 0; slept < config_.udp_start_delay_ms && !s.stop.load();
             slept += kSleepStepMs)
            platform::sleep_ms(kSleepStepMs);
        const net::Socket& socket = multicast ? multicast_ : udp_;
        run_stream(s.session, video, PacketLayout::kRtp, s.stop, [&](const Bytes& p) {
            // The result is ignored, so a failed datagram is simply lost and the stream goes on.
            net::send_to(socket, p.data(), p.size(), to);
            return true;
        });
        s.done = true;
    });
    // Refused a thread, the stream is not sent.
    if (!started) streams_.pop_back();
}

void MediaService::udp_loop() {
    std::vector<uint8_t> datagram(4096);
    while (!stopping_.load()) {
        // Runs on each pass, at least about every 100 ms, so finished threads are joined even when
        // no datagram arrives.
        reap();
        if (net::poll_readable(udp_.fd(), kPollMs) <= 0) continue;
        net::Endpoint from;
        const ssize_t n = net::recv_from(udp_, datagram.data(), datagram.size(), &from);
        if (n <= 0) continue;
        // A single zero byte is a keepalive. The sender is noted, but nothing is answered.
        if (n == 1 && datagram[0] == 0) {
            ++counters_.keepalives;
            std::lock_guard lock(mutex_);
            keepalive_senders_.push_back(from);
            continue;
        }
        const std::string body(datagram.begin(), datagram.begin() + n);
        ++counters_.udp_requires;
        {
            std::lock_guard lock(mutex_);
            // Noted before the session is looked up, so requests with an unknown session are
            // listed too.
            udp_clients_.push_back(from);
        }
        auto session = find(body_value(body, "sessid"));
        const std::string media = body_value(body, "media");
        // A request that names no known session or no medium is dropped without a reply. Otherwise
        // the packets go to the address the datagram came from.
        if (session && !media.empty()) start_stream(session, media, from, false);
    }
}

// True means the command belongs to this service, even when it is refused; false passes it on to
// the previous hook.
bool MediaService::handle(CtpSession& s, int fd, const std::string& name, const std::string& body) {
    if (name == "initsess") {
        auto session = std::make_shared<Session>();
        session->channel = std::atoi(body_value(body, "chn").c_str());
        session->transport = body_value(body, "transport");
        {
            std::lock_guard lock(mutex_);
            if (config_.session_id_override.empty()) {
                char id[16];
                // Gives S0001, S0002 and so on. The counter is shared by the CTP sessions, hence
                // the lock.
                std::snprintf(id, sizeof id, "S%04u", next_session_++);
                session->id = id;
            } else {
                // With an override all sessions get the same id, and a new one replaces the older
                // entry in the table.
                session->id = config_.session_id_override;
            }
            sessions_[session->id] = session;
        }
        ++counters_.sessions;
        std::string reply = "-sessid " + session->id + "\r\n";
        if (config_.reply_max_size) {
            reply += "-max_width " + std::to_string(config_.max_width) + "\r\n-max_height " +
                     std::to_string(config_.max_height) + "\r\n";
        }
        s.send(ok_with_body(reply + "\r\n"));
        return true;
    }
    if (name == "stopsess") {
        auto session = find(body_value(body, "sessid"));
        if (!session) {
            s.send(status_reply(404, "Not Found"));
            return true;
        }
        ++counters_.stops;
        // The flag ends a TCP stream, which stop_streams cannot find in streams_. The UDP threads
        // are joined before the reply, so they send nothing after the 200.
        session->stopped = true;
        stop_streams(session);
        {
            std::lock_guard lock(mutex_);
            sessions_.erase(session->id);
        }
        s.send(status_reply(200, "OK"));
        return true;
    }
    if (name == "reqiframe") {
        ++counters_.iframe_requests;
        // An unknown session also gets 200; the request then has no effect.
        if (auto session = find(body_value(body, "sessid"))) session->want_key = true;
        s.send(status_reply(200, "OK"));
        return true;
    }
    if (name == "rotate") {
        // With "-list" the command asks for the rotation, otherwise it sets it. rotation() takes
        // mutex_ itself, so the lock is taken only in the other branch.
        if (body.find("-list") != std::string::npos) {
            s.send(ok_with_body("-rotation " + rotation() + "\r\n\r\n"));
        } else {
            ++counters_.rotations;
            std::lock_guard lock(mutex_);
            rotation_ = body_value(body, "rotation");
            s.send(status_reply(200, "OK"));
        }
        return true;
    }
    if (name == "snapshot") {
        ++counters_.snapshots;
        const Bytes jpeg = fake_jpeg();
        s.send(ok_with_body(std::string(jpeg.begin(), jpeg.end())));
        return true;
    }
    if (name == "require") {
        auto session = find(body_value(body, "sessid"));
        const std::string media = body_value(body, "media");
        if (!session || media.empty()) {
            s.send(status_reply(404, "Not Found"));
            return true;
        }
        const bool video = media.rfind("video", 0) == 0;
        if (video && clip_.empty()) {
            s.send(status_reply(503, "Service Unavailable"));
            return true;
        }
        if (session->transport == "multicast") {
            ++counters_.multicast_requires;
            s.send(ok_with_body("-mcip " + config_.multicast_group + "\r\n-mcport " +
                                std::to_string(config_.multicast_port) + "\r\n\r\n"));
            auto group = net::parse_ipv4(config_.multicast_group);
            // Started after the reply that tells the client the group. A second session opens its
            // own stream to the same group, since streams are told apart by session and medium.
            if (group) start_stream(session, media, {*group, config_.multicast_port}, true);
            return true;
        }
        ++counters_.tcp_requires;
        // This connection is the medium from now on.
        stream_tcp(fd, session, video);
        // stream_tcp returns only when the stream is over, and the connection has no further use
        // then.
        s.shutdown();
        return true;
    }
    return false;
}

}  // namespace devsim
