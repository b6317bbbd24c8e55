// A capturer of the library: records PCM from the default capture device
// and hands it to a callback in blocks of 960 bytes, one call per block, on
// a capture thread of its own. The device keeps about one second of sound
// (bytes per second / 960 blocks) for a callback that falls behind.
//
// Start, stop and destruction run on the caller's thread; the callback runs
// only on the capture thread and never after `stop` has returned. The
// callback may stop its capturer (no further callback follows) but must not
// destroy it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/sync.h"
#include "platform/media/sound/sound.h"

namespace pravik {

using CaptureCallback = void (*)(const uint8_t* block, uint32_t length, void* user);

class AudioCapturer {
public:
    static constexpr uint32_t kBlockBytes = 960;
    // Bounds each wait of the capture thread, and so the time `stop` takes.
    static constexpr uint32_t kWaitMs = 200;

    // Null when the format gives no whole block, is not taken, or no capture
    // device opens.
    static std::unique_ptr<AudioCapturer> create(uint32_t samples_per_second,
                                                 uint32_t bits_per_sample, uint32_t channels,
                                                 CaptureCallback callback, void* user);
    ~AudioCapturer();
    AudioCapturer(const AudioCapturer&) = delete;
    AudioCapturer& operator=(const AudioCapturer&) = delete;

    // False when the thread already runs or the system refused it.
    bool start();
    // Returns when the thread has ended; nothing when it does not run. From
    // the capturer's own callback: asks the thread to end and returns.
    void stop();

    uint32_t block_count() const { return block_count_; }
    uint32_t buffer_bytes() const { return block_count_ * kBlockBytes; }
    bool running() const { return thread_.joinable() && keep_running_.load(); }
    // Times the device failed while capturing (each one skips a callback
    // and reopens the capture).
    uint64_t capture_failures() const { return failures_.load(); }

private:
    AudioCapturer(std::unique_ptr<platform::sound::SoundBackend> device,
                  std::unique_ptr<platform::sound::CaptureStream> capture, uint32_t block_count,
                  CaptureCallback callback, void* user);
    void run();

    // Declared first so it is destroyed last: the capture stream is its.
    std::unique_ptr<platform::sound::SoundBackend> device_;
    std::unique_ptr<platform::sound::CaptureStream> capture_;
    const uint32_t block_count_;
    const CaptureCallback callback_;
    void* const user_;
    std::vector<uint8_t> block_;
    std::atomic<bool> keep_running_{false};
    platform::Event stop_requested_{platform::ResetMode::kManual};
    std::atomic<uint64_t> failures_{0};
    std::thread thread_;
};

}  // namespace pravik
