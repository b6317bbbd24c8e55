// The PulseAudio backend (libpulse, asynchronous API on a threaded main
// loop). One backend holds one server connection and one main-loop thread,
// shared by its streams. The thread is made with the backend, and again by
// a later open when the system refused it; the connection is made on the
// first open, and again after the server went away.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media/sound/sound.h"

namespace platform::sound {

struct PulseOptions {
    std::string server;  // empty: the user's default server
    std::string client_name = "corvane";
    // Bounds the main loop's start, each connect and each stream set-up.
    uint32_t connect_timeout_ms = 3000;
};

class PulseSoundBackend final : public SoundBackend {
public:
    explicit PulseSoundBackend(PulseOptions options = {});
    ~PulseSoundBackend() override;
    PulseSoundBackend(const PulseSoundBackend&) = delete;
    PulseSoundBackend& operator=(const PulseSoundBackend&) = delete;

    std::unique_ptr<CaptureStream> open_capture(const CaptureOptions& options) override;
    std::unique_ptr<PlaybackStream> open_playback(const PlaybackOptions& options) override;

    struct Loop;

private:
    // The loop, made when none runs yet; null when its thread was refused.
    // Opens wait for its start while another open makes it.
    std::shared_ptr<Loop> running_loop();

    const PulseOptions options_;
    std::mutex mutex_;
    std::shared_ptr<Loop> loop_;  // under mutex_
};

}  // namespace platform::sound
