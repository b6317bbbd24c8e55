/*
 * Runs a small HTTP file server on one thread: it accepts a connection, reads one request, sends
 * the matching file and closes. Start prepares the listening socket and the shared flags before
 * the thread exists; Stop clears running_, signals wake_ and shuts the current connection down,
 * then joins. Waits on a socket also watch wake_, so a stop interrupts them. Each reply shares one
 * time budget that begins when Serve does, and every block sent is charged to it.
 */
#include "veltro/server/picture_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/debug.h"
#include "platform/base/thread_start.h"
#include "platform/base/unique_fd.h"
#include "veltro/server/picture_request.h"

namespace veltro {

namespace {

// What is left of `deadline_ms` since `start` (0 when it has passed).
uint32_t remaining_ms(uint32_t start, uint32_t deadline_ms) {
    // Works on elapsed time: with a deadline of 10000 and 3000 ms spent, 7000 is left. The
    // comparison comes first because the unsigned subtraction would wrap once the deadline has
    // passed.
    const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
    return spent >= deadline_ms ? 0 : deadline_ms - spent;
}

// The file at `path` opened for reading when it is a regular file, else -1.
// Opening without waiting: a FIFO would otherwise block until a writer came.
int open_regular_file(const std::filesystem::path& path, uint64_t* size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    // The type is checked on the open descriptor, not on the path, so the file tested is the one
    // that is read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

}  // namespace

bool PictureServerOpenToLan(const platform::registry::RegistryKey& key) {
    const auto value = key.get_dword(kPictureServerOnLanValue);
    return value && *value != 0;
}

// Destroying a std::thread that is still joinable would end the program, so the thread is joined
// first.
PictureServer::~PictureServer() {
    Stop();
}

bool PictureServer::Start(const PictureServerOptions& options) {
    // A thread counts as running until it is joined, so a second Start needs a Stop in between.
    if (running()) return false;
    options_ = options;
    platform::net::Socket s = platform::net::tcp_socket();
    if (!s) return false;
    platform::net::set_reuse(s, false);
    const uint32_t address = options.open_to_lan ? 0u : platform::net::kLoopback;
    if (platform::net::bind_to(s, {address, options.port}) < 0) return false;
    if (platform::net::listen_on(s, kPictureServerBacklog) < 0) return false;
    const auto local = platform::net::local_endpoint(s);
    // With port 0 the system picks the port, so the real number has to be asked from the socket.
    port_ = local ? local->port : options.port;
    listener_ = std::move(s);
    // The last Stop left its signal in wake_; without draining it, the new thread's waits would
    // all end at once.
    wake_.drain();
    {
        std::lock_guard lock(done_mutex_);
        done_ = false;
    }
    // Set before the thread starts, since Run leaves its loop as soon as it sees false.
    running_ = true;
    if (platform::TryStartThread(thread_, [this] { Run(); })) return true;
    running_ = false;
    listener_.close();
    port_ = 0;
    return false;
}

void PictureServer::Stop() {
    if (!thread_.joinable()) return;
    // Must come before the look at client_fd_. If SetClient takes client_mutex_ first, the
    // shutdown below finds its descriptor; if Stop takes it first, SetClient then sees running_
    // false and shuts the connection down itself.
    running_ = false;
    wake_.signal();
    {
        std::lock_guard lock(client_mutex_);
        // Only shut down, not closed: the descriptor belongs to the Socket in Serve, which closes
        // it.
        if (client_fd_ >= 0) ::shutdown(client_fd_, SHUT_RDWR);
    }
    {
        std::unique_lock lock(done_mutex_);
        if (!done_cv_.wait_for(lock, std::chrono::milliseconds(kPictureStopDeadlineMs),
                               [this] { return done_; })) {
            platform::debug_log("picture server: thread slow to stop");
        }
    }
    // The listener is closed after the join because the thread polls and accepts on it until it
    // ends.
    thread_.join();
    listener_.close();
    port_ = 0;
}

void PictureServer::SetClient(int fd) {
    std::lock_guard lock(client_mutex_);
    client_fd_ = fd;
    // A stop that came before the connection was registered still ends it.
    if (fd >= 0 && !running_) ::shutdown(fd, SHUT_RDWR);
}

bool PictureServer::WaitReadable(int fd, uint32_t timeout_ms) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    for (;;) {
        const int r = ::poll(fds, 2, static_cast<int>(timeout_ms));
        // An interrupted poll starts again with the full time-out.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // A stop wins even when fd is ready too. Nothing here reads wake_, so its signal stays up
        // and ends later waits as well.
        if (fds[1].revents) return false;
        return true;
    }
}

void PictureServer::Run() {
    while (running_) {
        // A time-out and a stop both come back as false; the loop condition tells them apart.
        if (!WaitReadable(listener_.fd(), kPictureAcceptPollMs)) continue;
        platform::net::Socket client = platform::net::accept_with_timeout(listener_, 0, nullptr);
        if (client) Serve(std::move(client));
    }
    std::lock_guard lock(done_mutex_);
    done_ = true;
    done_cv_.notify_all();
}

bool PictureServer::WaitWritable(int fd, uint32_t timeout_ms) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_.fd(), POLLIN, 0}};
    for (;;) {
        const int r = ::poll(fds, 2, static_cast<int>(timeout_ms));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || fds[1].revents) return false;
        return true;
    }
}

bool PictureServer::SendBlock(const platform::net::Socket& client, const char* data, size_t length,
                              uint32_t start, uint32_t deadline_ms) {
    while (length > 0) {
        if (!running_) return false;
        const uint32_t left = remaining_ms(start, deadline_ms);
        if (left == 0) return false;
        // The shorter limit applies: with 3000 ms of the deadline left, a 5000 ms send time-out is
        // cut to 3000.
        if (!WaitWritable(client.fd(), std::min(left, options_.send_timeout_ms))) return false;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // and MSG_DONTWAIT keeps the thread from blocking outside the timed poll.
        const ssize_t n = ::send(client.fd(), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        // A send may take only part: after 1200 of 2000 bytes, the loop goes on with the remaining
        // 800.
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void PictureServer::PauseBeforeClose() {
    // The pause lets the client take the last bytes before the close; a stop
    // cuts it short.
    pollfd fd{wake_.fd(), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(kPictureClosePauseMs));
}

void PictureServer::Serve(platform::net::Socket client) {
    const uint32_t start = platform::tick_ms();
    const uint32_t deadline = options_.reply_deadline_ms;
    SetClient(client.fd());
    std::optional<std::filesystem::path> path;
    bool valid = false;
    if (WaitReadable(client.fd(), std::min(kPictureRequestWaitMs, deadline))) {
        char buffer[kPictureRequestBytes];
        const ssize_t n = ::recv(client.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            const auto line =
                ParsePictureRequestLine(std::string_view(buffer, static_cast<size_t>(n)));
            if (line && IsHttp1Version(line->version)) {
                valid = true;
                // The URI's first character is dropped, so /cam/1.jpg asks for cam/1.jpg. The
                // parser guarantees at least one character, which keeps substr(1) in range; a bare
                // "/" leaves an empty name, which is refused.
                path = ResolveSnapshotName(options_.folder, std::string_view(line->uri).substr(1));
            }
        }
    }
    uint64_t size = 0;
    // Without a file no reply is sent: the connection just closes, after the pause if the request
    // line was valid.
    const platform::UniqueFd file(path ? open_regular_file(*path, &size) : -1);
    if (file.valid()) {
        char header[128];
        const int h = std::snprintf(
            header, sizeof header,
            "HTTP/1.1 200 OK\r\nContent-Length: %llu\r\nContent-Type: image/jpeg\r\n\r\n",
            static_cast<unsigned long long>(size));
        bool ok = SendBlock(client, header, static_cast<size_t>(h), start, deadline);
        char block[kPictureSendBlock];
        while (ok) {
            const ssize_t got = ::read(file.get(), block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            ok = SendBlock(client, block, static_cast<size_t>(got), start, deadline);
        }
    }
    if (valid) PauseBeforeClose();
    // Deregistered before client is destroyed on return, so Stop cannot shut down a descriptor
    // number that has since been reused.
    SetClient(-1);
}

}  // namespace veltro
