#include "veltro/ui/player/play_stream_source.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

#include "platform/base/clock.h"
#include "platform/base/net.h"

namespace veltro {
namespace net = platform::net;
namespace {

bool HasLineBreak(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\r' || *c == '\n') return true;
    }
    return false;
}

// Waits until `fd` is ready for `events`: 1 when it is, 0 on time-out, -1
// when `cancel_fd` was signalled or the wait failed.
int WaitReady(int fd, short events, int cancel_fd, uint32_t timeout_ms) {
    pollfd fds[2] = {{fd, events, 0}, {cancel_fd, POLLIN, 0}};
    const nfds_t count = cancel_fd >= 0 ? 2 : 1;
    for (;;) {
        const int r = ::poll(fds, count, static_cast<int>(timeout_ms));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        if (count == 2 && fds[1].revents != 0) return -1;
        return 1;
    }
}

// A connect bounded by `timeout_ms` that a signal on `cancel_fd` ends; the
// socket keeps its blocking mode.
bool ConnectCancellable(const net::Socket& socket, net::Endpoint remote, int cancel_fd,
                        uint32_t timeout_ms) {
    if (net::set_nonblocking(socket, true) != 0) return false;
    const sockaddr_in address = remote.to_sockaddr();
    bool connected =
        ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS &&
        WaitReady(socket.fd(), POLLOUT, cancel_fd, timeout_ms) == 1) {
        int error = 0;
        socklen_t length = sizeof error;
        connected =
            ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    return net::set_nonblocking(socket, false) == 0 && connected;
}

// The reply text up to its empty line (or what came within the limits);
// bytes behind the empty line go to `rest`.
std::string ReadReply(const net::Socket& socket, int cancel_fd, std::vector<uint8_t>* rest) {
    std::string text;
    const uint32_t start = platform::tick_ms();
    char buffer[kPlayReplyMaxBytes];
    while (text.size() < kPlayReplyMaxBytes) {
        const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
        if (spent >= kPlayReplyTimeoutMs) break;
        if (WaitReady(socket.fd(), POLLIN, cancel_fd, kPlayReplyTimeoutMs - spent) != 1) break;
        const ssize_t got = net::recv_some(socket, buffer, kPlayReplyMaxBytes - text.size());
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
        const size_t end = text.find("\r\n\r\n");
        if (end != std::string::npos) {
            rest->assign(text.begin() + static_cast<std::ptrdiff_t>(end + 4), text.end());
            text.resize(end + 2);
            break;
        }
    }
    return text;
}

bool Cancelled(int cancel_fd) {
    if (cancel_fd < 0) return false;
    pollfd fd = {cancel_fd, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

int Open(const char* file_name, void** handle) {
    if (handle == nullptr || *handle == nullptr || file_name == nullptr) return kPlayRefusedName;
    const auto* param = static_cast<const PlayOpenParam*>(*handle);
    PlayConnection made;
    PlayConnection& connection = param->connection != nullptr ? *param->connection : made;
    if (param->connection == nullptr) made = ConnectPlayStream(file_name, *param, -1);
    if (connection.result == kPlayNoKeys && !connection.reply.empty() && param->show_reply)
        param->show_reply(connection.reply);
    if (connection.result != 0) return connection.result;

    auto state = std::make_unique<recfile::RemoteFileState>();
    state->window = param->window;
    state->message = param->message;
    state->data_socket = std::move(connection.socket);
    state->info = connection.info;
    state->initial_bytes = std::move(connection.initial_bytes);
    // Taken: a second open with the same parameter has nothing to take.
    connection.result = kPlayCannotConnect;
    if (!recfile::CreateSpoolFile(kPlaySpoolPrefix, &state->spool_path, &state->spool_fd))
        return ZKF_ERR_CANNOT_OPEN;
    // The download thread copies these bytes from data() even when there
    // are none; room for one keeps that pointer valid.
    state->initial_bytes.reserve(1);
    state->thread = std::make_unique<recfile::RemoteDownloadThread>(*state);
    try {
        state->thread->Start();
    } catch (const runtime::CThreadException&) {
        state->thread.reset();
        return ZKF_ERR_CANNOT_OPEN;
    }
    *handle = state.release();
    return 0;
}

// The rest is the spool source's; its close ends the download thread,
// closes the socket and deletes the spool file (nothing is sent to the host).
FileReaderOps MakeOps() {
    FileReaderOps ops = *recfile::GetSpoolSourceOps();
    ops.open = &Open;
    return ops;
}

}  // namespace

PlayConnection ConnectPlayStream(const std::string& file_name, const PlayOpenParam& param,
                                 int cancel_fd) {
    PlayConnection connection;
    if (HasLineBreak(file_name.c_str())) {
        connection.result = kPlayRefusedName;
        return connection;
    }
    connection.result = kPlayHostUnresolved;
    if (param.host.size() > kPlayHostMaxChars) return connection;
    const std::optional<uint32_t> ip =
        param.resolved ? param.address : net::resolve_ipv4(param.host);
    if (!ip) return connection;

    connection.result = kPlayCannotConnect;
    net::Socket socket = net::tcp_socket();
    if (!socket || Cancelled(cancel_fd) ||
        !ConnectCancellable(socket, net::Endpoint{*ip, param.port}, cancel_fd,
                            kPlayConnectTimeoutMs))
        return connection;

    const std::string request = "PLAY " + file_name + "\r\n";
    if (net::send_all(socket, request.data(), request.size(), kPlayReplyTimeoutMs) ==
        static_cast<ssize_t>(request.size()))
        connection.reply = ReadReply(socket, cancel_fd, &connection.initial_bytes);
    if (Cancelled(cancel_fd)) return connection;
    if (ParsePlayReply(connection.reply, &connection.info) == 0) {
        connection.result = kPlayNoKeys;
        return connection;
    }
    connection.socket = std::move(socket);
    connection.result = 0;
    return connection;
}

const FileReaderOps* GetPlayStreamOps() {
    static const FileReaderOps ops = MakeOps();
    return &ops;
}

}  // namespace veltro
