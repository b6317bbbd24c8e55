// CCtpSession: a live media stream of one channel of a device reached over a
// CTP/1.0 connection.
//
// Start asks the device for a session ("initsess"), reads the picture
// rotation and opens the video medium over TCP, UDP (RTP) or multicast
// ("require"); the receiver thread rebuilds the H.264 frames into the
// session's frame ring and hands each one to OnFrame. The session can also
// receive the device's audio, record both through a recording-file writer
// (with a pre-record window and process-wide size and duration limits),
// request key frames, take a JPEG snapshot, set the rotation and report
// receive statistics. Events 101 (started), 102 (stopped), 103 (a recording
// ended by itself: a limit, or a write that failed) and 104 (no media data)
// go through the library's event delivery with EventObject() as the object.
//
// Threads: owners call the public members from any thread; each running
// medium has a receiver thread that runs the depacketizer or the audio
// handler, the writer and OnFrame. The session mutex (recursive) guards the
// ring, the recording and the state against the receivers; Start, Stop and
// the audio switches are serialised among themselves. Stop joins the
// receivers, so it must not be called from OnFrame or an event callback.
// A derived class that overrides OnFrame must call Stop() in its own
// destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/clock.h"
#include "common/runtime/frame_ring.h"
#include "zandor/common_names.h"
#include "zandor/session/h264_depacketizer.h"
#include "zandor/session/media_receiver.h"
#include "zandor/session/media_statistics.h"
#include "zandor/session/session_recorder.h"
#include "zandor/recfile/zandor_files.h"

namespace zandor {

class CCtpConn;

enum CtpTransport : uint32_t { kTransportUdp = 0, kTransportTcp = 1, kTransportMulticast = 2 };
enum CtpSessionState : uint32_t {
    kSessionStopped = 0,
    kSessionStarting = 1,
    kSessionStarted = 2,
};
enum CtpMediaType : uint32_t {
    kMediaAudio0 = 0,
    kMediaAudio1 = 1,
    kMediaVideo0 = 3,
    kMediaVideo1 = 4,
    kMediaVideo2 = 5,
};
enum CtpRotation : uint32_t {
    kRotationNone = 0,
    kRotationHflip = 1,
    kRotationVflip = 2,
    kRotationTurnover = 3,
};

// "audio0", "audio1", "video0", "video1", "video2"; "" for any other type.
const char* CtpMediaName(uint32_t type);
// "udp", "tcp", "multicast"; "" for any other value.
const char* CtpTransportName(uint32_t transport);

// Process-wide recording limits (0 switches one off); returns the size.
uint32_t SetSessionRecordLimits(uint32_t size_mb, uint32_t duration_s);
RecordLimits SessionRecordLimits();

inline constexpr uint32_t kDefaultMaxWidth = 720;
inline constexpr uint32_t kDefaultMaxHeight = 576;
inline constexpr size_t kSessionIdSize = 20;
inline constexpr int32_t kIFrameRequestTimeoutMs = 500;
inline constexpr uint32_t kMediaSetupTimeoutMs = 5000;
// Tries of the session mutex by the video receiver, and the audio's limit.
inline constexpr uint32_t kVideoLockTryMs = 10;
inline constexpr uint32_t kAudioLockLimitMs = 50;

// Description of the device's audio, kept for the owner.
struct SessionAudioFormat {
    uint32_t sample_rate = 8000;
    uint16_t bits_per_sample = 16;
    uint16_t channels = 1;
    uint16_t codec = 2;  // G.711 A-law
    uint16_t frame_word = 6;
};

// Called with every received video or audio packet before it is parsed.
using RawPacketHook = void (*)(const uint8_t* packet, uint32_t length, uintptr_t user);

class CCtpSession {
public:
    CCtpSession(std::shared_ptr<CCtpConn> conn, int32_t channel,
                platform::Clock& clock = platform::SystemClock::instance());
    CCtpSession(const CCtpSession&) = delete;
    CCtpSession& operator=(const CCtpSession&) = delete;
    virtual ~CCtpSession();

    // 0 (also when already started) or a result code.
    virtual int32_t Start();
    virtual void Stop();
    // 1 when recording (`file_name` again while recording it is 1 too).
    virtual int32_t StartRecord(const char* file_name, bool pre_record, uint32_t mode_flags);
    // Ends a recording; false when its file could not be completed (a write
    // failed). True when nothing was recording.
    virtual bool StopRecord();
    // 1 when the device took the rotation (0..3), else 0.
    virtual int32_t SetRotation(uint32_t type);
    // 8 while started and recording, else 0.
    virtual uint32_t GetPlayState();
    // A frame (kind 1 video, 2 audio). Video: true releases it from the ring
    // at once; false leaves it there for another reader of the ring.
    virtual bool OnFrame(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t timestamp_ms,
                         bool key);
    // The object handed out with events.
    virtual void* EventObject() { return this; }

    // The rotation the device reports ("rotate -list"); 0..3.
    uint32_t GetRotation();
    // Sends "reqiframe" for the video medium; the command's result.
    int32_t RequestIFrame();
    // Writes the device's JPEG ("snapshot") to `path`; true on success.
    bool Snapshot(const char* path);
    // Starts the audio medium when none runs; true when audio runs.
    bool StartReceivingAudio();
    void StopReceivingAudio();
    // Clamps to video0..video2, sets audio0; returns the video type.
    uint32_t SelectVideoStream(uint32_t type);
    // True with the sizes from "initsess" when started.
    bool GetMaxVideoSize(uint32_t* width, uint32_t* height) const;
    void GetVideoStat(uint32_t* bytes_per_second, uint32_t* lost_per_second) const;
    // Recorded bytes (capped at 4 GiB - 1) and recorded duration.
    void GetRecordingFileLength(uint32_t* bytes, uint32_t* duration_ms);
    std::string RecordingFileName();
    const FileWriterOps* GetWriter();
    void SetWriter(const FileWriterOps* writer);

    uint32_t State() const { return state_.load(); }
    CCtpConn* Conn() const { return conn_.get(); }
    int32_t Channel() const { return channel_; }
    uint32_t IdleSeconds() const { return idle_seconds_.load(); }
    uint32_t Rotation() const { return rotation_.load(); }
    uint32_t TransportInUse() const { return transport_in_use_.load(); }
    void SetTransport(uint32_t transport) { configured_transport_ = transport; }
    void SetReceiveAudio(bool on) { receive_audio_ = on; }
    void SetRawPacketHook(RawPacketHook hook, uintptr_t user);
    SessionAudioFormat AudioFormat() const { return audio_format_; }
    std::string SessionId();
    // Period of the zero byte that datagram receivers send to the device.
    void SetDatagramKeepAliveMs(uint32_t ms) { keepalive_ms_ = ms; }
    // Local UDP port of the video receiver (0 when none runs); for tests.
    uint16_t VideoReceiverPort();
    uint64_t IgnoredDatagrams();
    uint64_t KeepAlivesSent();
    uint64_t LostPackets();
    // Whether the last recording ended because a write failed.
    bool RecordWriteFailed();

protected:
    CFrameRing& Ring() { return ring_; }
    std::recursive_timed_mutex& SessionMutex() { return session_mutex_; }

private:
    // The receivers' view of the session (one for each medium).
    class ReceiverSink final : public MediaPacketSink {
    public:
        ReceiverSink(CCtpSession& session, bool video) : session_(session), video_(video) {}
        void OnMediaPacket(const uint8_t* packet, size_t length, MediaPacketLayout layout) override;
        void OnMediaData() override;
        void OnIdleSecond() override;
        void OnIdleAlarm() override;
        // Cleared before the receiver is stopped, so its handler gives up
        // waiting for the session mutex.
        std::atomic<bool> active{false};

    private:
        CCtpSession& session_;
        const bool video_;
    };

    // 0, or the code that ended the set-up.
    int32_t SetupMedia(uint32_t media_type, bool video);
    void StopReceiver(std::unique_ptr<CMediaReceiver>& receiver);
    void HandleVideoPacket(const uint8_t* packet, size_t length, MediaPacketLayout layout);
    void HandleAudioPacket(const uint8_t* packet, size_t length, MediaPacketLayout layout);
    void Fire(int32_t code);
    void FinishRecordingOutcome(CSessionRecorder::Outcome outcome, bool* raise_limit);

    class DepacketSink final : public CRtpH264Depacketizer::Sink {
    public:
        explicit DepacketSink(CCtpSession& s) : session_(s) {}
        void OnPacketTaken(CFrameRing& ring) override;
        bool OnFrameComplete(FrameDesc* frame, uint8_t next_unit_type,
                             uint32_t next_timestamp_ms) override;
        bool limit_event = false;

    private:
        CCtpSession& session_;
    };

    const std::shared_ptr<CCtpConn> conn_;
    const int32_t channel_;
    platform::Clock& clock_;

    std::mutex control_mutex_;  // Start, Stop and the audio switches
    std::recursive_timed_mutex session_mutex_;
    std::atomic<uint32_t> state_{kSessionStopped};
    std::atomic<uint32_t> max_width_{0};
    std::atomic<uint32_t> max_height_{0};
    std::atomic<RawPacketHook> raw_hook_{nullptr};
    std::atomic<uintptr_t> raw_hook_user_{0};
    std::atomic<uint32_t> idle_seconds_{0};
    bool receive_audio_ = false;
    std::atomic<uint32_t> rotation_{kRotationNone};
    CSessionRecorder recorder_;
    SessionAudioFormat audio_format_;
    CFrameRing ring_;
    uint32_t video_type_ = kMediaVideo0;
    uint32_t audio_type_ = kMediaAudio0;
    std::atomic<uint32_t> transport_in_use_{kTransportTcp};
    uint32_t configured_transport_ = kTransportTcp;
    char session_id_[kSessionIdSize] = {};
    std::unique_ptr<CMediaReceiver> video_receiver_;
    std::unique_ptr<CMediaReceiver> audio_receiver_;
    ReceiverSink video_sink_{*this, true};
    ReceiverSink audio_sink_{*this, false};
    MediaStatistics statistics_;
    DepacketSink depacket_sink_{*this};
    CRtpH264Depacketizer depacketizer_{ring_, depacket_sink_};
    uint32_t keepalive_ms_ = kDatagramKeepAliveMs;
};

}  // namespace zandor
