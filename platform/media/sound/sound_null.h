// A backend without a device, for tests: capture streams record only what
// the test feeds them, playback streams keep what is written. It follows the
// driver contract of sound.h, so code under test cannot tell it from a real
// device except by timing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/sound/sound.h"

namespace platform::sound {

class NullSoundBackend final : public SoundBackend {
public:
    NullSoundBackend();
    ~NullSoundBackend() override;

    std::unique_ptr<CaptureStream> open_capture(const CaptureOptions& options) override;
    std::unique_ptr<PlaybackStream> open_playback(const PlaybackOptions& options) override;

    // Test side. Opens fail (as without a device) while this is set.
    void set_no_device(bool no_device);
    // Hands `bytes` to every started capture stream as if its device had
    // recorded them; returns how many streams took them.
    int feed_capture(const uint8_t* data, size_t bytes);
    // Makes every started capture stream fail (kFailed).
    void fail_capture();
    int capture_streams_open() const;
    int capture_streams_started() const;
    // Times a capture stream was started, over the backend's life.
    int capture_starts() const;
    // Waits until `started` capture streams run; false after `timeout_ms`.
    bool wait_capture_started(int started, uint32_t timeout_ms) const;
    // Everything written to playback streams, in order, and whether any plays.
    std::vector<uint8_t> played_bytes() const;
    bool playing() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform::sound
