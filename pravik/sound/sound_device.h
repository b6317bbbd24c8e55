// Where the library's sound goes: a device is one sound backend (one server
// connection). Each capturer opens a device of its own; all playback streams
// share one output device, opened by the first live stream and closed when
// the last one goes, so that a process that stops playing holds no
// connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/media/sound/sound.h"

namespace pravik {

using SoundDeviceFactory = std::function<std::unique_ptr<platform::sound::SoundBackend>()>;

// Opens a device with the installed factory (PulseAudio on the user's
// default server unless a test installed another). Null when none opens.
std::unique_ptr<platform::sound::SoundBackend> open_sound_device();

// Installs the factory of every later device; an empty one restores
// PulseAudio. For tests: call it while no capturer or stream exists.
void set_sound_device_factory(SoundDeviceFactory factory);

// The output device shared by the playback streams, counted by its live
// streams. Thread-safe (a caller may create streams from several threads).
class SharedOutputDevice {
public:
    static SharedOutputDevice& instance();

    // The device for one more live stream, opened when none is open; null
    // (and no stream counted) when it cannot be opened.
    platform::sound::SoundBackend* acquire();
    // One live stream fewer; the device is closed with the last one. Every
    // stream of the device must be destroyed before.
    void release();

    uint32_t live_streams() const;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<platform::sound::SoundBackend> device_;
    uint32_t live_streams_ = 0;
};

}  // namespace pravik
