#include "veltro/server/picture_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/base/debug.h"
#include "veltro/server/picture_request.h"

namespace veltro {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

void set_send_timeout(int fd, uint32_t ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

bool PictureServerOpenToLan(const platform::registry::RegistryKey& key) {
    const auto value = key.get_dword(kPictureServerOnLanValue);
    return value && *value != 0;
}

PictureServer::~PictureServer() {
    Stop();
}

bool PictureServer::Start(const PictureServerOptions& options) {
    if (running()) return false;
    options_ = options;
    platform::net::Socket s = platform::net::tcp_socket();
    if (!s) return false;
    platform::net::set_reuse(s, false);
    const uint32_t address = options.open_to_lan ? 0u : platform::net::kLoopback;
    if (platform::net::bind_to(s, {address, options.port}) < 0) return false;
    if (platform::net::listen_on(s, kPictureServerBacklog) < 0) return false;
    const auto local = platform::net::local_endpoint(s);
    port_ = local ? local->port : options.port;
    listener_ = std::move(s);
    wake_.drain();
    {
        std::lock_guard lock(done_mutex_);
        done_ = false;
    }
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void PictureServer::Stop() {
    if (!thread_.joinable()) return;
    running_ = false;
    wake_.signal();
    {
        std::lock_guard lock(client_mutex_);
        if (client_fd_ >= 0) ::shutdown(client_fd_, SHUT_RDWR);
    }
    {
        std::unique_lock lock(done_mutex_);
        if (!done_cv_.wait_for(lock, std::chrono::milliseconds(kPictureStopDeadlineMs),
                               [this] { return done_; })) {
            platform::debug_log("picture server: thread slow to stop");
        }
    }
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
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        if (fds[1].revents) return false;
        return true;
    }
}

void PictureServer::Run() {
    while (running_) {
        if (!WaitReadable(listener_.fd(), kPictureAcceptPollMs)) continue;
        platform::net::Socket client = platform::net::accept_with_timeout(listener_, 0, nullptr);
        if (client) Serve(std::move(client));
    }
    std::lock_guard lock(done_mutex_);
    done_ = true;
    done_cv_.notify_all();
}

bool PictureServer::SendBlock(const platform::net::Socket& client, const char* data,
                              size_t length) {
    while (length > 0) {
        if (!running_) return false;
        const ssize_t n = ::send(client.fd(), data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // failure, or the send time-out passed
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
    SetClient(client.fd());
    set_send_timeout(client.fd(), options_.send_timeout_ms);
    std::optional<std::filesystem::path> path;
    bool valid = false;
    if (WaitReadable(client.fd(), kPictureRequestWaitMs)) {
        char buffer[kPictureRequestBytes];
        const ssize_t n = ::recv(client.fd(), buffer, sizeof buffer, 0);
        if (n > 0) {
            const auto line =
                ParsePictureRequestLine(std::string_view(buffer, static_cast<size_t>(n)));
            if (line && IsHttp1Version(line->version)) {
                valid = true;
                path = ResolveSnapshotName(options_.folder, std::string_view(line->uri).substr(1));
            }
        }
    }
    if (path) {
        std::unique_ptr<FILE, FileCloser> file(std::fopen(path->c_str(), "rb"));
        std::error_code ec;
        const auto size = std::filesystem::file_size(*path, ec);
        if (file && !ec && std::filesystem::is_regular_file(*path, ec)) {
            char header[128];
            const int h = std::snprintf(
                header, sizeof header,
                "HTTP/1.1 200 OK\r\nContent-Length: %llu\r\nContent-Type: image/jpeg\r\n\r\n",
                static_cast<unsigned long long>(size));
            bool ok = SendBlock(client, header, static_cast<size_t>(h));
            char block[kPictureSendBlock];
            while (ok) {
                const size_t got = std::fread(block, 1, sizeof block, file.get());
                if (got == 0) break;
                ok = SendBlock(client, block, got);
            }
        }
    }
    if (valid) PauseBeforeClose();
    SetClient(-1);
}

}  // namespace veltro
