// A playback stream of the library: PCM blocks from the caller go to the
// shared output device through a buffer of (prebuffer / 25 + 1) seconds,
// optionally holding back the first blocks until enough are there.
//
// The device's buffer never has sound overwritten that it has not played:
// a block goes only into the free part of the buffer, and what does not fit
// waits in the stream's own byte queue (held-back blocks of any length wait
// there too). The device takes from the queue whenever it has made room (on
// its own thread), so queued sound plays without further calls. When
// nothing is queued the device waits for sound. Used by one thread at a
// time (the device's thread only takes from the queue).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/sound/sound.h"

namespace pravik {

class AudioStream {
public:
    // The stream's buffer: one second, one more per 25 held-back blocks.
    static constexpr uint32_t kPrebufferBlocksPerSecond = 25;
    // The largest buffer a stream takes (the sound server's own limit of
    // one stream's queue).
    static constexpr uint64_t kMaxBufferBytes = 4u << 20;
    // The queue in front of the device holds at most this many buffers of
    // sound beyond what the device took, and room for the held-back blocks
    // (they arrive all at once); beyond that the oldest is dropped.
    static constexpr uint32_t kQueueBuffers = 2;

    // Zero format values mean 8000 samples per second, 16 bits, 1 channel.
    // Null when the format is not taken, the buffer would be too large or
    // the shared device cannot play the stream.
    static std::unique_ptr<AudioStream> create(uint32_t samples_per_second,
                                               uint32_t bits_per_sample, uint32_t channels,
                                               uint32_t prebuffer_blocks);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    void play(const uint8_t* data, uint32_t length);
    void pause();

    const platform::sound::PcmFormat& format() const { return format_; }
    uint32_t buffer_bytes() const { return buffer_bytes_; }
    uint32_t prebuffer_blocks() const { return prebuffer_blocks_; }
    // Blocks held back so far (stays at the prebuffer count once played).
    uint32_t pending_count() const { return pending_count_; }
    // Bytes waiting in front of the device.
    size_t queued_bytes() const;
    // Bytes dropped because the queue was full.
    uint64_t dropped_bytes() const;

private:
    AudioStream(const platform::sound::PcmFormat& format, uint32_t buffer_bytes,
                uint32_t prebuffer_blocks, std::unique_ptr<platform::sound::PlaybackStream> output);

    // Under the mutex.
    size_t queued_locked() const { return queue_.size() - queue_head_; }
    void enqueue_locked(const uint8_t* data, uint32_t length);
    void cap_locked(size_t limit);
    // The device's feeder: whole frames from the front of the queue.
    size_t take(uint8_t* out, size_t room);

    const platform::sound::PcmFormat format_;
    const uint32_t buffer_bytes_;
    const uint32_t prebuffer_blocks_;
    std::unique_ptr<platform::sound::PlaybackStream> output_;
    uint32_t pending_count_ = 0;
    size_t queue_limit_bytes_;
    bool playing_ = false;
    std::atomic<bool> feeding_{false};  // the holding is over
    // The queue is shared with the device's thread, which takes from it.
    mutable std::mutex mutex_;
    std::vector<uint8_t> queue_;
    size_t queue_head_ = 0;
    uint64_t dropped_bytes_ = 0;
};

}  // namespace pravik
