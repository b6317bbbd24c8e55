#include "veltro/ui/player/play_stream_source.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/devtext/ctp_args.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "zandor/session/remote_file_state.h"

namespace veltro {
namespace net = platform::net;
namespace {

bool HasLineBreak(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\r' || *c == '\n') return true;
    }
    return false;
}

// Exclusive, mode 0600, in the temporary folder.
bool CreateSpoolFile(std::string* path, int* fd) {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::temp_directory_path(error);
    if (error) dir = "/tmp";
    std::string pattern = (dir / (std::string(kPlaySpoolPrefix) + "XXXXXX")).string();
    const int made = ::mkstemp(pattern.data());
    if (made < 0) return false;
    *path = pattern;
    *fd = made;
    return true;
}

// The reply text up to its empty line (or what came within the limits);
// bytes behind the empty line go to `rest`.
std::string ReadReply(const net::Socket& socket, std::vector<uint8_t>* rest) {
    std::string text;
    const uint32_t start = platform::tick_ms();
    char buffer[kPlayReplyMaxBytes];
    while (text.size() < kPlayReplyMaxBytes) {
        const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
        if (spent >= kPlayReplyTimeoutMs) break;
        if (net::poll_readable(socket.fd(), kPlayReplyTimeoutMs - spent) <= 0) break;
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

int Open(const char* file_name, void** handle) {
    if (handle == nullptr || *handle == nullptr || file_name == nullptr) return kPlayRefusedName;
    const auto* param = static_cast<const PlayOpenParam*>(*handle);
    if (HasLineBreak(file_name)) return kPlayRefusedName;
    if (param->host.size() > kPlayHostMaxChars) return kPlayHostUnresolved;
    const std::optional<uint32_t> ip =
        param->resolved ? param->address : net::resolve_ipv4(param->host);
    if (!ip) return kPlayHostUnresolved;

    auto state = std::make_unique<zandor::RemoteFileState>();
    state->window = param->window;
    state->message = param->message;
    state->data_socket = net::tcp_socket();
    if (!state->data_socket ||
        net::connect_with_timeout(state->data_socket, net::Endpoint{*ip, param->port},
                                  kPlayConnectTimeoutMs) != 0)
        return kPlayCannotConnect;

    const std::string request = std::string("PLAY ") + file_name + "\r\n";
    std::string reply;
    if (net::send_all(state->data_socket, request.data(), request.size(), kPlayReplyTimeoutMs) ==
        static_cast<ssize_t>(request.size()))
        reply = ReadReply(state->data_socket, &state->initial_bytes);
    if (ParsePlayReply(reply, &state->info) == 0) {
        state->data_socket.close();
        if (!reply.empty() && param->show_reply) param->show_reply(reply);
        return kPlayNoKeys;
    }
    if (!CreateSpoolFile(&state->spool_path, &state->spool_fd)) return ZKF_ERR_CANNOT_OPEN;
    // The download thread copies these bytes from data() even when there
    // are none; room for one keeps that pointer valid.
    state->initial_bytes.reserve(1);
    state->thread = std::make_unique<zandor::RemoteDownloadThread>(*state);
    try {
        state->thread->Start();
    } catch (const runtime::CThreadException&) {
        state->thread.reset();
        return ZKF_ERR_CANNOT_OPEN;
    }
    *handle = state.release();
    return 0;
}

void Close(void* handle) {
    // The state ends the download thread, closes the socket and deletes the
    // spool file; nothing is sent to the host.
    delete static_cast<zandor::RemoteFileState*>(handle);
}

FileReaderOps MakeOps() {
    FileReaderOps ops = *zandor::GetRemoteFileSourceOps();
    ops.probe = nullptr;
    ops.open = &Open;
    ops.close = &Close;
    ops.next = nullptr;
    return ops;
}

}  // namespace

int ParsePlayReply(const std::string& text, FileInfo* info) {
    int32_t rate = kPlayDefaultRate;
    int32_t bits = kPlayDefaultBits;
    int32_t channels = kPlayDefaultChannels;
    int32_t duration = static_cast<int32_t>(kPlayDefaultDurationMs);
    int32_t start = 0;
    devtext::KeyTable keys[] = {
        {"nSamplesPerSec", devtext::kKeyInt, &rate, 0, nullptr},
        {"nBitPerSample", devtext::kKeyInt, &bits, 0, nullptr},
        {"nChannels", devtext::kKeyInt, &channels, 0, nullptr},
        {"dwDuration", devtext::kKeyInt, &duration, 0, nullptr},
        {"tmStart", devtext::kKeyInt, &start, 0, nullptr},
    };
    std::string body = text;
    const int found = devtext::CtpParseArgs(body.data(), keys, 5, devtext::kCtpArgsKeepOld);
    *info = FileInfo{};
    info->sample_rate = static_cast<uint32_t>(rate);
    info->bits_per_sample = static_cast<uint32_t>(bits);
    info->channels = static_cast<uint32_t>(channels);
    info->duration_ms = static_cast<uint32_t>(duration);
    info->start_time = static_cast<uint32_t>(start);
    info->end_time = info->start_time + info->duration_ms / 1000;
    return found;
}

const FileReaderOps* GetPlayStreamOps() {
    static const FileReaderOps ops = MakeOps();
    return &ops;
}

}  // namespace veltro
