#include "pravik/sound/audio_stream.h"

#include <algorithm>
#include <mutex>

#include "pravik/sound/sound_device.h"

namespace pravik {

using platform::sound::PcmFormat;

std::unique_ptr<AudioStream> AudioStream::create(uint32_t samples_per_second,
                                                 uint32_t bits_per_sample, uint32_t channels,
                                                 uint32_t prebuffer_blocks) {
    PcmFormat format;
    format.rate_hz = samples_per_second == 0 ? 8000 : samples_per_second;
    // Values that do not fit the format's fields are refused, not truncated.
    if (bits_per_sample > 0xFFFF || channels > 0xFFFF) return nullptr;
    format.bits_per_sample = static_cast<uint16_t>(bits_per_sample == 0 ? 16 : bits_per_sample);
    format.channels = static_cast<uint16_t>(channels == 0 ? 1 : channels);
    if (!platform::sound::format_supported(format)) return nullptr;

    const uint64_t buffer_bytes =
        (uint64_t{prebuffer_blocks} / kPrebufferBlocksPerSecond + 1) * format.bytes_per_second();
    if (buffer_bytes > kMaxBufferBytes) return nullptr;

    SharedOutputDevice& shared = SharedOutputDevice::instance();
    platform::sound::SoundBackend* device = shared.acquire();
    if (device == nullptr) return nullptr;
    platform::sound::PlaybackOptions options;
    options.format = format;
    options.buffer_bytes = static_cast<uint32_t>(buffer_bytes);
    std::unique_ptr<platform::sound::PlaybackStream> output = device->open_playback(options);
    if (!output) {
        shared.release();
        return nullptr;
    }
    return std::unique_ptr<AudioStream>(new AudioStream(format, static_cast<uint32_t>(buffer_bytes),
                                                        prebuffer_blocks, std::move(output)));
}

AudioStream::AudioStream(const PcmFormat& format, uint32_t buffer_bytes, uint32_t prebuffer_blocks,
                         std::unique_ptr<platform::sound::PlaybackStream> output)
    : format_(format),
      buffer_bytes_(buffer_bytes),
      prebuffer_blocks_(prebuffer_blocks),
      output_(std::move(output)),
      queue_limit_bytes_(size_t{kQueueBuffers} * buffer_bytes) {
    output_->set_feeder([this](uint8_t* out, size_t room) { return take(out, room); });
}

AudioStream::~AudioStream() {
    if (output_) {
        output_->set_feeder({});
        output_->pause();
    }
    output_.reset();  // before the device it plays on can close
    SharedOutputDevice::instance().release();
}

void AudioStream::play(const uint8_t* data, uint32_t length) {
    if (data == nullptr) length = 0;
    {
        std::lock_guard lock(mutex_);
        enqueue_locked(data, length);
        if (pending_count_ < prebuffer_blocks_) {
            ++pending_count_;
            return;
        }
        if (prebuffer_blocks_ > 0 && !feeding_) {
            // The held blocks and this one come all at once: all of them
            // play, and a caller that goes on at the pace of the sound
            // loses nothing after them.
            queue_limit_bytes_ += queued_locked();
        }
    }
    // The device takes what fits in the free part of its buffer; the cap
    // applies to what is left waiting.
    feeding_ = true;
    output_->refill();
    {
        std::lock_guard lock(mutex_);
        cap_locked(queue_limit_bytes_);
    }
    if (!playing_) playing_ = output_->play();
}

void AudioStream::pause() {
    output_->pause();
    playing_ = false;
}

size_t AudioStream::queued_bytes() const {
    std::lock_guard lock(mutex_);
    return queued_locked();
}

uint64_t AudioStream::dropped_bytes() const {
    std::lock_guard lock(mutex_);
    return dropped_bytes_;
}

void AudioStream::enqueue_locked(const uint8_t* data, uint32_t length) {
    // Compact before growing, so the queue's storage stays near its limit.
    if (queue_head_ > 0 && queue_head_ >= queue_.size() / 2) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queue_head_));
        queue_head_ = 0;
    }
    queue_.insert(queue_.end(), data, data + length);
}

void AudioStream::cap_locked(size_t limit) {
    if (queued_locked() <= limit) return;
    // Drop whole sample frames so the channels stay in step.
    const uint32_t frame = format_.block_align();
    size_t excess = queued_locked() - limit;
    excess += (frame - excess % frame) % frame;
    excess = std::min(excess, queued_locked());
    queue_head_ += excess;
    dropped_bytes_ += excess;
}

size_t AudioStream::take(uint8_t* out, size_t room) {
    // Held blocks go to the device together, with the block that ends the
    // holding.
    if (!feeding_.load()) return 0;
    std::lock_guard lock(mutex_);
    const uint32_t frame = format_.block_align();
    const size_t n = std::min(queued_locked(), room) / frame * frame;
    if (n == 0) return 0;
    std::copy_n(queue_.data() + queue_head_, n, out);
    queue_head_ += n;
    if (queue_head_ == queue_.size()) {
        queue_.clear();
        queue_head_ = 0;
    }
    return n;
}

}  // namespace pravik
