// Receiver threads of a media session: one per running medium.
//
// A stream receiver reads a TCP media connection and cuts it into packets; a
// datagram receiver reads UDP or multicast datagrams, takes only those that
// come from the device's address, puts them back into sequence order and
// keeps the path open with a zero byte to the device every 30 s. Both count
// silent half-seconds (or, before the first datagram, silent seconds) and
// report them to their sink.
//
// The owner creates a receiver with its socket, starts it with Begin and
// ends it with End (or by destroying it): End wakes the thread at once and
// joins it. The sink's members run on the receiver's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/net.h"
#include "platform/base/wake.h"
#include "zandor/session/media_packet.h"
#include "zandor/session/media_stream_parser.h"
#include "zandor/session/rtp_reorder_window.h"
#include "common/runtime/thread.h"
#include "zandor/common_names.h"

namespace zandor {

// Silent periods before a receiver reports that no media comes.
inline constexpr uint32_t kIdleAlarmPeriods = 10;
inline constexpr uint32_t kStreamWaitMs = 500;
inline constexpr uint32_t kFirstDatagramWaitMs = 1000;
inline constexpr uint32_t kDatagramKeepAliveMs = 30000;
inline constexpr int kMediaReceiveBufferBytes = 262144;

class MediaPacketSink {
public:
    virtual ~MediaPacketSink() = default;
    // One whole packet in `layout`.
    virtual void OnMediaPacket(const uint8_t* packet, size_t length, MediaPacketLayout layout) = 0;
    // Data came: the session's idle seconds start again.
    virtual void OnMediaData() = 0;
    // One more idle second.
    virtual void OnIdleSecond() = 0;
    // No media for a while (raised again while the silence lasts).
    virtual void OnIdleAlarm() = 0;
};

class CMediaReceiver : public CThread {
public:
    enum RunState : uint32_t { kRunStop = 0, kRunWaitingFirst = 1, kRunRunning = 2 };

    CMediaReceiver(MediaPacketSink& sink, platform::net::Socket socket);
    ~CMediaReceiver() override;

    // Starts the thread; false when it cannot run.
    bool Begin();
    // Clears the run state, wakes the thread and joins it.
    void End();
    bool Running() const { return run_state_.load() != kRunStop; }
    uint32_t RunStateNow() const { return run_state_.load(); }
    // The socket's local port (for diagnostics and tests).
    uint16_t LocalPort() const;

protected:
    // Waits up to `timeout_ms` for the socket; 1 readable, 0 time-out, -1
    // woken to stop (or a poll failure).
    int WaitReadable(uint32_t timeout_ms);
    // Sleeps up to `ms` unless woken to stop.
    void Pause(uint32_t ms);
    bool ShouldRun() const { return run_state_.load() != kRunStop && !StopRequested(); }

    MediaPacketSink& sink_;
    platform::net::Socket socket_;
    std::atomic<uint32_t> run_state_{kRunStop};
    uint32_t idle_periods_ = 0;

private:
    platform::Wake wake_;
};

// TCP: packets of the stream layout.
class CStreamReceiver final : public CMediaReceiver, private MediaStreamParser::Handler {
public:
    // `initial` holds bytes that arrived with the "require" reply.
    CStreamReceiver(MediaPacketSink& sink, platform::net::Socket socket,
                    std::vector<uint8_t> initial);
    ~CStreamReceiver() override;

    const MediaStreamParser& Parser() const { return parser_; }

protected:
    uint32_t Run() override;

private:
    void OnStreamPacket(const uint8_t* packet, size_t length) override;
    void CountIdle();

    MediaStreamParser parser_{*this};
    std::vector<uint8_t> initial_;
};

// UDP and multicast: RTP datagrams from the device only.
class CDatagramReceiver final : public CMediaReceiver, private RtpReorderWindow::Handler {
public:
    // `device_ip`: datagrams from any other address are ignored. With a
    // `require_body`, the body is sent to `require_to` every silent second
    // until the first datagram comes (UDP; empty for multicast).
    CDatagramReceiver(MediaPacketSink& sink, platform::net::Socket socket, uint32_t device_ip,
                      std::string require_body, platform::net::Endpoint require_to,
                      uint32_t keepalive_ms = kDatagramKeepAliveMs);
    ~CDatagramReceiver() override;

    uint64_t IgnoredDatagrams() const { return ignored_.load(); }
    uint64_t KeepAlivesSent() const { return keepalives_.load(); }

protected:
    uint32_t Run() override;

private:
    void OnOrderedPacket(const uint8_t* packet, size_t length) override;
    // Reads one datagram; true when it came from the device (and was taken).
    bool ReadOne();
    void WaitFirst();

    const uint32_t device_ip_;
    std::string require_body_;
    const platform::net::Endpoint require_to_;
    const uint32_t keepalive_ms_;
    platform::net::Endpoint last_from_;
    RtpReorderWindow window_{*this};
    std::vector<uint8_t> datagram_;
    std::atomic<uint64_t> ignored_{0};
    std::atomic<uint64_t> keepalives_{0};
};

}  // namespace zandor
