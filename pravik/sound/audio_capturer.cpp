#include "pravik/sound/audio_capturer.h"

#include "platform/base/thread_start.h"
#include "pravik/sound/sound_device.h"

namespace pravik {

using platform::sound::ReadResult;

std::unique_ptr<AudioCapturer> AudioCapturer::create(uint32_t samples_per_second,
                                                     uint32_t bits_per_sample, uint32_t channels,
                                                     CaptureCallback callback, void* user) {
    if (bits_per_sample > 0xFFFF || channels > 0xFFFF) return nullptr;
    platform::sound::CaptureOptions options;
    options.format.rate_hz = samples_per_second;
    options.format.bits_per_sample = static_cast<uint16_t>(bits_per_sample);
    options.format.channels = static_cast<uint16_t>(channels);
    const uint64_t bytes_per_second =
        uint64_t{samples_per_second} * (uint64_t{channels} * bits_per_sample / 8);
    const uint64_t block_count = bytes_per_second / kBlockBytes;
    // Fewer than 960 bytes a second give no block and so no buffer.
    if (block_count == 0 || !platform::sound::format_supported(options.format)) return nullptr;
    options.block_bytes = kBlockBytes;
    options.ring_blocks = static_cast<uint32_t>(block_count);

    std::unique_ptr<platform::sound::SoundBackend> device = open_sound_device();
    if (!device) return nullptr;
    std::unique_ptr<platform::sound::CaptureStream> capture = device->open_capture(options);
    if (!capture) return nullptr;
    return std::unique_ptr<AudioCapturer>(new AudioCapturer(std::move(device), std::move(capture),
                                                            options.ring_blocks, callback, user));
}

AudioCapturer::AudioCapturer(std::unique_ptr<platform::sound::SoundBackend> device,
                             std::unique_ptr<platform::sound::CaptureStream> capture,
                             uint32_t block_count, CaptureCallback callback, void* user)
    : device_(std::move(device)),
      capture_(std::move(capture)),
      block_count_(block_count),
      callback_(callback),
      user_(user),
      block_(kBlockBytes) {}

AudioCapturer::~AudioCapturer() {
    stop();
    capture_.reset();  // before its device
}

bool AudioCapturer::start() {
    if (thread_.joinable()) {
        if (keep_running_) return false;
        thread_.join();  // stopped from its own callback, not yet joined
    }
    keep_running_ = true;
    stop_requested_.reset();
    if (platform::TryStartThread(thread_, [this] { run(); })) return true;
    keep_running_ = false;
    return false;
}

void AudioCapturer::stop() {
    if (!thread_.joinable()) return;
    keep_running_ = false;
    stop_requested_.set();
    // From the callback the thread cannot wait for itself: it ends when the
    // callback returns, and the next start, stop or destruction joins it.
    if (std::this_thread::get_id() == thread_.get_id()) return;
    thread_.join();
}

void AudioCapturer::run() {
    bool capturing = false;
    while (keep_running_) {
        if (!capturing) {
            capturing = capture_->start();
            // No device now: try again after one wait, unless stopped.
            if (!capturing) {
                stop_requested_.wait(kWaitMs);
                continue;
            }
        }
        switch (capture_->read_block(block_.data(), kWaitMs)) {
            case ReadResult::kBlock:
                if (callback_ != nullptr) callback_(block_.data(), kBlockBytes, user_);
                break;
            case ReadResult::kTimeout:
                break;
            case ReadResult::kStopped:
            case ReadResult::kFailed:
                // Nothing was read, so no callback: the block would be stale.
                ++failures_;
                capture_->stop();
                capturing = false;
                stop_requested_.wait(kWaitMs);
                break;
        }
    }
    capture_->stop();
}

}  // namespace pravik
