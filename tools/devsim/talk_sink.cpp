/*
 * Collects talk blocks from two sources, the CTP service's alarm hook and a UDP thread, into
 * shared counters, a capped copy and an optional file. Stream bytes are buffered per session until
 * whole messages can be cut out, while a datagram must be exactly one message; both then pass
 * through take_message and take_block. The mutex covers the counters, the stream readers and the
 * file writes, and each change of the counters wakes the waiters. The UDP side starts after the
 * CTP service because it may take over that service's port number.
 */
#include "tools/devsim/talk_sink.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

#include "platform/base/thread_start.h"
#include "platform/media/voice/g711.h"

namespace devsim {

namespace net = platform::net;

namespace {

constexpr uint32_t kPollMs = 100;
constexpr std::string_view kHeadStart = "CMD playaudio CTP/1.0\r\nContent-Length: ";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
// The longest head: the start, a length of up to 10 digits, the end.
constexpr size_t kHeadLimit = kHeadStart.size() + 10 + kHeadEnd.size();

// The block length of a message head (everything up to and including the
// empty line), when it has the exact form.
std::optional<size_t> block_length(std::string_view head) {
    if (head.substr(0, kHeadStart.size()) != kHeadStart) return std::nullopt;
    std::string_view digits = head.substr(kHeadStart.size());
    // Also refuses a head with no digits at all, where only the four bytes of the empty line
    // remain.
    if (digits.size() <= kHeadEnd.size() ||
        digits.substr(digits.size() - kHeadEnd.size()) != kHeadEnd) {
        return std::nullopt;
    }
    digits.remove_suffix(kHeadEnd.size());
    size_t length = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + static_cast<size_t>(c - '0');
        // Checked after every digit, so the value cannot overflow however many digits follow:
        // 65536 passes and 65537 fails.
        if (length > kTalkMessageLimit) return std::nullopt;
    }
    return length;
}

}  // namespace

TalkSink::TalkSink(TalkConfig config) : config_(std::move(config)) {}

TalkSink::~TalkSink() {
    stop();
}

bool TalkSink::attach(CtpService& ctp, std::string* error) {
    // Opened before the hook is set, so a failure leaves the CTP service unchanged. An existing
    // file is emptied.
    if (!config_.file.empty()) {
        file_.reset(std::fopen(config_.file.c_str(), "wb"));
        if (!file_) {
            *error = "cannot write " + config_.file;
            return false;
        }
    }
    ctp_ = &ctp;
    ctp.set_alarm_input_hook([this](const CtpSession& session, const char* data, size_t bytes) {
        on_alarm_input(session, data, bytes);
    });
    return true;
}

bool TalkSink::start(std::string* error) {
    if (!ctp_) {
        *error = "talk sink without CTP service";
        return false;
    }
    const auto ip = net::parse_ipv4(ctp_->config().bind_address);
    const uint16_t port =
        config_.udp_port < 0 ? ctp_->port() : static_cast<uint16_t>(config_.udp_port);
    udp_ = net::udp_socket();
    if (!ip || !udp_ || net::bind_to(udp_, {*ip, port}) != 0) {
        *error =
            "talk: cannot bind UDP " + ctp_->config().bind_address + ":" + std::to_string(port);
        udp_.close();
        return false;
    }
    // Read back from the socket, so that udp_port() gives the real number even when port 0 was
    // asked for.
    udp_port_ = net::local_endpoint(udp_)->port;
    if (!platform::TryStartThread(udp_thread_, [this] { udp_loop(); })) {
        *error = "talk: the system refused a thread";
        udp_.close();
        return false;
    }
    return true;
}

void TalkSink::stop() {
    stopping_ = true;
    // The thread sees the flag within about kPollMs. It is joined before the socket closes, so it
    // never polls a closed one. The file is flushed but stays open, because the alarm hook may
    // still deliver blocks.
    if (udp_thread_.joinable()) udp_thread_.join();
    udp_.close();
    std::lock_guard lock(mutex_);
    if (file_) std::fflush(file_.get());
}

TalkReceived TalkSink::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool TalkSink::wait(const std::function<bool(const TalkReceived&)>& done,
                    uint32_t timeout_ms) const {
    // `done` runs with the mutex held, so it must look only at its argument; calling received() or
    // summary() from it would lock the same mutex again.
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return done(received_); });
}

std::string TalkSink::summary() const {
    const TalkReceived r = received();
    return "talk: " + std::to_string(r.stream_blocks) + " blocks on alarm channels, " +
           std::to_string(r.datagram_blocks) + " in datagrams, " + std::to_string(r.bytes) +
           " bytes, " + std::to_string(r.malformed) + " malformed";
}

void TalkSink::on_alarm_input(const CtpSession& session, const char* data, size_t bytes) {
    std::vector<std::string> messages;  // whole ones, taken outside the lock
    {
        std::lock_guard lock(mutex_);
        if (bytes == 0) {
            // The key is the session's address, so the entry has to go before another session can
            // reuse that address and inherit its buffer or broken state.
            readers_.erase(&session);  // the channel ended
            return;
        }
        StreamReader& reader = readers_[&session];
        if (reader.broken) return;
        reader.buffer.append(data, bytes);
        for (;;) {
            const size_t end = reader.buffer.find(kHeadEnd);
            // A head may still be incomplete up to kHeadLimit, 39 + 10 + 4 = 53 bytes. A longer
            // buffer without an empty line cannot begin with a valid head, and `body_at` 0 marks
            // that case.
            if (end == std::string::npos && reader.buffer.size() <= kHeadLimit) break;
            const size_t body_at = end == std::string::npos ? 0 : end + kHeadEnd.size();
            const std::optional<size_t> length =
                body_at == 0 ? std::nullopt
                             : block_length(std::string_view(reader.buffer).substr(0, body_at));
            // Without a valid length the start of the next message is unknown, so the stream
            // cannot be picked up again. The entry stays marked until the channel ends, and later
            // bytes are dropped.
            if (!length) {
                reader.broken = true;
                reader.buffer.clear();
                ++received_.malformed;
                arrived_.notify_all();
                return;
            }
            // A 480-byte block has a head of 39 + 3 + 4 = 46 bytes, so it is cut out once 526
            // bytes are buffered. Until then the bytes wait for the next call.
            if (reader.buffer.size() < body_at + *length) break;
            messages.push_back(reader.buffer.substr(0, body_at + *length));
            reader.buffer.erase(0, body_at + *length);
        }
    }
    // take_block locks the mutex itself, so this has to run after the lock above is released. The
    // form was checked already, which is why the result is not used.
    for (const std::string& message : messages)
        take_message(message, false);
}

void TalkSink::udp_loop() {
    std::vector<char> datagram(kTalkMessageLimit + kHeadLimit + 1);
    while (!stopping_.load()) {
        if (net::poll_readable(udp_.fd(), kPollMs) <= 0) continue;
        net::Endpoint from;
        const ssize_t n = net::recv_from(udp_, datagram.data(), datagram.size(), &from);
        if (n <= 0) continue;
        // take_message does not count failures itself, so a bad datagram is counted here.
        if (!take_message(std::string_view(datagram.data(), static_cast<size_t>(n)), true)) {
            std::lock_guard lock(mutex_);
            ++received_.malformed;
            arrived_.notify_all();
        }
    }
}

bool TalkSink::take_message(std::string_view message, bool datagram) {
    const size_t end = message.find(kHeadEnd);
    if (end == std::string_view::npos) return false;
    const size_t body_at = end + kHeadEnd.size();
    const std::optional<size_t> length = block_length(message.substr(0, body_at));
    // Missing and surplus bytes both fail: a datagram carries one message and nothing is joined
    // across datagrams.
    if (!length || message.size() != body_at + *length) return false;
    take_block(reinterpret_cast<const uint8_t*>(message.data() + body_at), *length, datagram);
    return true;
}

void TalkSink::take_block(const uint8_t* alaw, size_t bytes, bool datagram) {
    // One A-law byte decodes to one sample. Decoding happens before the lock is taken, so readers
    // are not held up by it.
    std::vector<int16_t> pcm(bytes);
    platform::voice::alaw_decode(alaw, bytes, pcm.data());
    {
        std::lock_guard lock(mutex_);
        ++(datagram ? received_.datagram_blocks : received_.stream_blocks);
        received_.bytes += bytes;
        // The subtraction cannot go below zero, as no insert exceeds the room left. With 1048400
        // bytes kept, a 480-byte block adds only its first 176; the counter and the file still
        // take all 480.
        const size_t keep = std::min(bytes, kTalkKeepBytes - received_.alaw.size());
        received_.alaw.insert(received_.alaw.end(), alaw, alaw + keep);
        if (file_) {
            if (config_.file_pcm) {
                // Little-endian whatever the host's order.
                std::vector<uint8_t> le(2 * bytes);
                // The low byte goes first: a sample of -2 is 0xFFFE and is written as FE FF.
                for (size_t i = 0; i < bytes; ++i) {
                    const auto v = static_cast<uint16_t>(pcm[i]);
                    le[2 * i] = static_cast<uint8_t>(v & 0xFF);
                    le[2 * i + 1] = static_cast<uint8_t>(v >> 8);
                }
                std::fwrite(le.data(), 1, le.size(), file_.get());
            } else {
                std::fwrite(alaw, 1, bytes, file_.get());
            }
        }
    }
    arrived_.notify_all();
}

}  // namespace devsim
