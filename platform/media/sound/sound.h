// Sound capture and playback streams of 16-bit (or 8-bit) PCM, behind one
// backend interface with two implementations: PulseAudio
// (sound_pulse.h, the one the deliverables use) and a null backend
// (sound_null.h) that records nothing by itself and is driven by tests.
//
// Driver contract (what every backend must do):
//
// SoundBackend
//   open_capture / open_playback may be called from any thread, at once from
//   several. They check the format, reach the sound server or device, and
//   return a stream, or null when the format is not supported or there is no
//   device (a null result leaves nothing behind). The backend outlives every
//   stream it returned.
//
// CaptureStream: blocks of `block_bytes` bytes of interleaved PCM.
//   open       holds no microphone yet: nothing is recorded until `start`.
//   start()    begins recording into a ring of `ring_blocks` blocks; false
//              when the device refuses. Starting a started stream is a no-op.
//   stop()     stops recording and releases the device; the ring is emptied.
//              A stopped stream may be started again.
//   read_block(block, timeout_ms)
//              copies the oldest complete block into `block` (block_bytes
//              bytes): kBlock; nothing within `timeout_ms`: kTimeout; the
//              stream is not started: kStopped at once; the device failed
//              (server gone, device unplugged): kFailed at once, until the
//              stream is stopped and started again.
//   When the reader falls behind, the oldest blocks are dropped and counted
//   (`dropped_blocks`); the device side never waits for the reader.
//   A capture stream is used by one thread at a time (the owner's thread
//   calls start, stop and read_block). The backend may fill the ring on a
//   thread of its own; that thread never calls into the owner's code.
//
// PlaybackStream: a ring of `buffer_bytes` bytes that the device plays.
//   open       the stream exists, paused (nothing is played).
//   write(data, bytes)
//              queues up to `bytes` bytes behind those already queued and
//              returns how many were taken; what does not fit in the free
//              part of the ring is dropped and counted (`dropped_bytes`).
//              Never waits for the device.
//   play()     plays what is queued and goes on playing what is written;
//              false when the device failed. pause() stops playing and keeps
//              what is queued. Destroying the stream discards the queue.
//   When the ring runs empty while playing, the device waits (plays
//   silence without moving on) until sound is written again, so nothing
//   written later is skipped; a short tail that does not fill the device's
//   start level is played after a moment all the same.
//   set_feeder(feeder)
//              the stream asks `feeder` for sound whenever the device has
//              made room in the ring, on a thread of the backend, possibly
//              while the owner's thread is inside a member of the stream: it
//              copies at most `room` bytes (whole sample frames) into `out`
//              and returns how many. The feeder must not call the stream; an
//              empty feeder stops the asking (it is not called after
//              set_feeder returns). refill() asks it now, on the caller's
//              thread.
//   A playback stream is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::sound {

struct PcmFormat {
    uint32_t rate_hz = 8000;
    uint16_t bits_per_sample = 16;
    uint16_t channels = 1;

    uint32_t block_align() const { return uint32_t{channels} * bits_per_sample / 8; }
    uint32_t bytes_per_second() const { return rate_hz * block_align(); }
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// The rates the sound server takes (any above 0, up to its own limit).
inline constexpr uint32_t kMinRateHz = 1;
inline constexpr uint32_t kMaxRateHz = 384000;

// 8- or 16-bit samples, 1 or 2 channels, kMinRateHz to kMaxRateHz.
bool format_supported(const PcmFormat& format);

struct CaptureOptions {
    PcmFormat format;
    uint32_t block_bytes = 960;
    uint32_t ring_blocks = 16;
    std::string device;  // empty: the default source
};

struct PlaybackOptions {
    PcmFormat format;
    uint32_t buffer_bytes = 4 * 16000;
    std::string device;  // empty: the default sink
};

enum class ReadResult { kBlock, kTimeout, kStopped, kFailed };

class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual ReadResult read_block(uint8_t* block, uint32_t timeout_ms) = 0;
    virtual uint32_t block_bytes() const = 0;
    virtual uint64_t dropped_blocks() const = 0;
};

class PlaybackStream {
public:
    using Feeder = std::function<size_t(uint8_t* out, size_t room)>;

    virtual ~PlaybackStream() = default;
    virtual size_t write(const uint8_t* data, size_t bytes) = 0;
    virtual void set_feeder(Feeder feeder) = 0;
    virtual void refill() = 0;
    virtual bool play() = 0;
    virtual void pause() = 0;
    virtual uint32_t buffer_bytes() const = 0;
    virtual uint64_t dropped_bytes() const = 0;
};

class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    virtual std::unique_ptr<CaptureStream> open_capture(const CaptureOptions& options) = 0;
    virtual std::unique_ptr<PlaybackStream> open_playback(const PlaybackOptions& options) = 0;
};

// The process's backend: PulseAudio on the user's default server, created
// on first use and kept until the process ends.
SoundBackend& system_backend();

}  // namespace platform::sound
