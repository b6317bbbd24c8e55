// PictureServer: hands the JPEG files of the snapshot folder to other
// programs over HTTP, one request per connection, on its own thread.
//
// It listens on 127.0.0.1 unless the `PictureServerOnLan` setting opens it
// to every local IPv4 address: the snapshots are the user's, so the network
// sees them only when the user says so. A request is the first line of at
// most kPictureRequestBytes received in one read; the reply is the header
// in one send and the file in blocks of kPictureSendBlock bytes.
//
// Only regular files are served: a FIFO, a device or a folder in the
// snapshot folder is refused without being waited on.
//
// One client is served at a time, so each has a total deadline for its
// request and reply: a client that reads slowly loses its connection then
// and the next one is served.
//
// Stopping never waits on a client: nothing the thread does blocks beyond
// its deadlines, and Stop shuts the connection in progress down, so the
// thread ends within one poll period and is joined.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/base/net.h"
#include "platform/base/registry.h"
#include "platform/base/wake.h"

namespace veltro {

inline constexpr uint16_t kPictureServerPort = 23456;
inline constexpr int kPictureServerBacklog = 1;
inline constexpr size_t kPictureRequestBytes = 1000;
inline constexpr uint32_t kPictureRequestWaitMs = 1000;
inline constexpr uint32_t kPictureAcceptPollMs = 400;
inline constexpr size_t kPictureSendBlock = 2000;
inline constexpr uint32_t kPictureClosePauseMs = 50;
// A client that takes no bytes for this long loses its connection.
inline constexpr uint32_t kPictureSendTimeoutMs = 5000;
// A client whose whole reply has not gone out this long after it connected
// loses its connection.
inline constexpr uint32_t kPictureReplyDeadlineMs = 10000;
// How long Stop waits for the thread to notice before it reports it (the
// join follows in any case; the shutdown makes it short).
inline constexpr uint32_t kPictureStopDeadlineMs = 2000;

// REG_DWORD under the video control's key: non-zero serves the LAN.
inline constexpr std::string_view kPictureServerOnLanValue = "PictureServerOnLan";

struct PictureServerOptions {
    std::filesystem::path folder;  // the snapshot folder
    bool open_to_lan = false;
    uint16_t port = kPictureServerPort;  // 0: any free port
    uint32_t send_timeout_ms = kPictureSendTimeoutMs;
    uint32_t reply_deadline_ms = kPictureReplyDeadlineMs;
};

// The LAN switch of the video control's key (off when missing).
bool PictureServerOpenToLan(const platform::registry::RegistryKey& key);

class PictureServer {
public:
    PictureServer() = default;
    ~PictureServer();
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    // Binds, listens and starts the thread; false (nothing runs) when the
    // port cannot be bound, the server runs already or the system refused
    // the thread.
    bool Start(const PictureServerOptions& options);
    // Ends the thread and closes the socket; nothing when not running.
    void Stop();
    bool running() const { return thread_.joinable(); }
    // The bound port (0 when not running).
    uint16_t port() const { return port_; }

private:
    void Run();
    void Serve(platform::net::Socket client);
    // Sends all of `data` before `deadline` (a tick), taking no longer than
    // the send time-out for any part; false on failure, time-out or stop.
    bool SendBlock(const platform::net::Socket& client, const char* data, size_t length,
                   uint32_t start, uint32_t deadline_ms);
    // Waits for `fd` to take bytes or for a stop: false on time-out or stop.
    bool WaitWritable(int fd, uint32_t timeout_ms);
    // Waits for `fd` to become readable or for a stop; 1 readable, 0 time-out
    // or stop.
    bool WaitReadable(int fd, uint32_t timeout_ms);
    void PauseBeforeClose();
    void SetClient(int fd);

    PictureServerOptions options_;
    platform::net::Socket listener_;
    platform::Wake wake_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    uint16_t port_ = 0;

    std::mutex client_mutex_;  // guards client_fd_ against Stop's shutdown
    int client_fd_ = -1;

    std::mutex done_mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
};

}  // namespace veltro
