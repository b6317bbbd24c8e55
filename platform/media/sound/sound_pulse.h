// The PulseAudio backend (libpulse, asynchronous API on a threaded main
// loop). One backend holds one server connection and one main-loop thread,
// shared by its streams; the connection is made on the first open and made
// again after the server went away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/sound/sound.h"

namespace platform::sound {

struct PulseOptions {
    std::string server;  // empty: the user's default server
    std::string client_name = "corvane";
    uint32_t connect_timeout_ms = 3000;  // bounds each connect and stream set-up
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
    std::shared_ptr<Loop> loop_;
};

}  // namespace platform::sound
