// A sound device for the library's unit tests. Capture goes to a null
// backend that the test feeds; playback goes into rings that play only when
// the test advances them, so a test sees exactly what the device would have
// played, silence included. Every device the library opens is counted.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/sound/sound.h"
#include "platform/media/sound/sound_null.h"

namespace pravik_test {

class FakeSoundDevices {
public:
    // Installs itself as the library's device factory; uninstalls when gone.
    FakeSoundDevices();
    ~FakeSoundDevices();

    platform::sound::NullSoundBackend& capture() { return capture_; }

    int opened() const;
    int open_now() const;
    void set_no_device(bool no_device);

    // Every playback ring opened so far, oldest first.
    struct Ring {
        platform::sound::PlaybackOptions options;
        std::vector<uint8_t> queued;  // written, not yet played
        std::vector<uint8_t> played;  // what the device played, silence included
        bool playing = false;
        bool open = true;
        platform::sound::PlaybackStream::Feeder feeder;
    };
    size_t rings() const;
    Ring ring(size_t index) const;
    // Plays `bytes` of ring `index` when it is playing: queued sound first,
    // then silence for what is missing; then asks the stream's feeder to
    // fill the room made.
    void advance(size_t index, size_t bytes);

    struct State;

private:
    platform::sound::NullSoundBackend capture_;
    std::shared_ptr<State> state_;
};

}  // namespace pravik_test
