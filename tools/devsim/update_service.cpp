/*
 * Plays a device's update service, which takes the CTP service's place on the same port. A worker
 * thread waits for the CTP stop request, stops that service, listens on its port and serves one
 * client at a time. Each message is a line with a word and a byte count, followed by that many
 * bytes; serve cuts messages out, handle acts on them and reply answers. The file being received
 * belongs to the service rather than to a connection, and the mutex guards it and the records that
 * the accessors copy.
 */
#include "tools/devsim/update_service.h"

#include <openssl/evp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>

#include "platform/base/clock.h"
#include "platform/base/thread_start.h"
#include "tools/devsim/ctp_service.h"

namespace devsim {

namespace net = platform::net;

namespace {

constexpr uint32_t kPollMs = 100;
constexpr uint32_t kSendMs = 3000;
constexpr size_t kMaxHeadBytes = 64;
constexpr size_t kMaxMessageBytes = 2u << 20;

// The result is the raw 16-byte digest, not hex text, so an MD5 message must carry the same raw
// bytes to match.
std::string md5_of(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), length);
}

}  // namespace

UpdateService::UpdateService(UpdateConfig config) : config_(std::move(config)) {}

UpdateService::~UpdateService() {
    stop();
}

void UpdateService::attach(CtpService& ctp) {
    ctp_ = &ctp;
    // The handler only raises a flag and wakes the worker, so the CTP service is stopped from the
    // worker's thread and not from inside its own callback.
    ctp.set_stop_handler([this] {
        std::lock_guard lock(mutex_);
        stop_requested_ = true;
        changed_.notify_all();
    });
    // Refused a thread, the service never takes over: the upload is not
    // answered.
    (void)platform::TryStartThread(worker_, [this] { take_over(); });
}

void UpdateService::stop() {
    {
        std::lock_guard lock(mutex_);
        // Only the first call goes on to join; the destructor's call after an explicit stop
        // returns here. Setting the flag under the mutex keeps the worker from missing the wake
        // between its check and its sleep.
        if (stopping_.exchange(true)) return;
        changed_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
}

// True means that the CTP service has ended and the takeover was attempted. It does not promise a
// listener, since `started_` is also set when the bind failed or kUpdateAbsent is on.
bool UpdateService::wait_started(uint32_t ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return started_; });
}

void UpdateService::take_over() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stop_requested_ || stopping_.load(); });
        if (stopping_.load()) return;
    }
    // The device's CTP service ends before the update service starts.
    const uint16_t port = ctp_->port();
    // The CTP service has to give up the port before the bind below can claim it.
    ctp_->stop();
    net::Socket listener;
    if (!(config_.faults & kUpdateAbsent)) {
        auto ip = net::parse_ipv4(config_.bind_address);
        listener = net::tcp_socket();
        if (!ip || !listener || net::set_reuse(listener, false) != 0 ||
            net::bind_to(listener, {*ip, port}) != 0 || net::listen_on(listener, 4) != 0) {
            listener.close();
        } else {
            port_ = port;
        }
    }
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        changed_.notify_all();
    }
    while (!stopping_.load()) {
        // Without a listener the worker just idles until stop().
        if (!listener) {
            platform::sleep_ms(kPollMs);
            continue;
        }
        int error = 0;
        net::Socket client = net::accept_with_timeout(listener, kPollMs, nullptr, &error);
        if (client) serve(std::move(client));
    }
}

// Returning ends the connection. One receive may hold several messages or part of one, so the
// inner loop takes every whole message and the rest stays in `buffer`.
void UpdateService::serve(net::Socket client) {
    std::string buffer;
    char chunk[4096];
    while (!stopping_.load()) {
        const int ready = net::poll_readable(client.fd(), kPollMs);
        if (ready < 0) return;
        if (ready == 0) continue;
        const ssize_t n = ::recv(client.fd(), chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<size_t>(n));
        for (;;) {
            const size_t eol = buffer.find("\r\n");
            if (eol == std::string::npos) {
                // Limits only a line that has not ended yet, so a client that never sends the line
                // end cannot make the buffer grow on.
                if (buffer.size() > kMaxHeadBytes) return;
                break;
            }
            const std::string head = buffer.substr(0, eol);
            const size_t space = head.find(' ');
            if (space == std::string::npos) return;
            const std::string word = head.substr(0, space);
            const long length = std::strtol(head.c_str() + space + 1, nullptr, 10);
            if (length < 0 || static_cast<size_t>(length) > kMaxMessageBytes) return;
            // For "CMD 10" followed by "echo hello" the line end is at 6, so 6 + 2 + 10 = 18 bytes
            // are needed. With fewer, the line is parsed again after the next receive.
            if (buffer.size() < eol + 2 + static_cast<size_t>(length)) break;
            const std::string data = buffer.substr(eol + 2, static_cast<size_t>(length));
            buffer.erase(0, eol + 2 + static_cast<size_t>(length));
            if (!handle(client, word, data)) return;
        }
    }
}

// False makes serve drop the connection: an unknown word, or a FILE without a space. Other
// failures are answered and the client may go on.
bool UpdateService::handle(net::Socket& client, const std::string& word, const std::string& data) {
    std::string answer = "OK";
    {
        std::lock_guard lock(mutex_);
        if (word == "CMD" && data == "echo hello") {
            ++probes_;
            if (config_.faults & kUpdateRefuseProbe) answer = "busy";
        } else if (word == "CMD") {
            commands_.push_back(data);
            // A refusal fault changes only the answer; the command is still recorded, just as a
            // refused FILE still becomes the current file.
            if (config_.faults & kUpdateRefuseCommand) answer = "denied";
        } else if (word == "FILE") {
            // The last space separates the size, so a name may contain spaces: "my app.bin 1200"
            // gives "my app.bin" and 1200.
            const size_t space = data.rfind(' ');
            if (space == std::string::npos) return false;
            current_ = ReceivedFile{
                data.substr(0, space),
                static_cast<uint32_t>(std::strtoul(data.c_str() + space + 1, nullptr, 10)),
                {}};
            has_current_ = true;
            if (config_.faults & kUpdateRefuseFile) answer = "no space left";
        } else if (word == "DATA") {
            if (!has_current_) {
                answer = "no file";
            } else {
                current_.data += data;
            }
        } else if (word == "MD5") {
            // An MD5 with no file open counts as a mismatch too. The announced size is compared
            // only here, not while DATA arrives.
            if (!has_current_ || md5_of(current_.data) != data ||
                current_.data.size() != current_.announced_size) {
                ++mismatches_;
                answer = "md5 mismatch";
            } else {
                files_.push_back(current_);
            }
            // Cleared after success and mismatch alike, so another attempt has to begin with a new
            // FILE.
            has_current_ = false;
        } else {
            return false;
        }
    }
    // The message has already taken effect and the connection stays open; only the answer is
    // withheld.
    if (config_.faults & kUpdateNoAnswer) return true;
    // Sent after the mutex is released, as a slow client can hold a send for up to kSendMs and
    // would block the accessors.
    reply(client, answer);
    return true;
}

void UpdateService::reply(net::Socket& client, const std::string& text) {
    const std::string line = "REPLY " + text + "\n";
    if (!(config_.faults & kUpdateChatty)) {
        net::send_all(client, line.data(), line.size(), kSendMs);
        return;
    }
    // Puts an extra reply line first and splits the text into pieces of 5 bytes: with "OK" it is
    // 15 + 9 = 24 bytes, four pieces of 5 and one of 4. The pauses make it likely that the client
    // reads them separately.
    const std::string all = "REPLY Continue\n" + line;
    for (size_t at = 0; at < all.size(); at += 5) {
        net::send_all(client, all.data() + at, std::min<size_t>(5, all.size() - at), kSendMs);
        platform::sleep_ms(1);
    }
}

int UpdateService::probes() const {
    std::lock_guard lock(mutex_);
    return probes_;
}

// Returns a copy, since the worker may add a file as soon as the lock is released.
std::vector<ReceivedFile> UpdateService::files() const {
    std::lock_guard lock(mutex_);
    return files_;
}

std::vector<std::string> UpdateService::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

int UpdateService::digest_mismatches() const {
    std::lock_guard lock(mutex_);
    return mismatches_;
}

}  // namespace devsim
