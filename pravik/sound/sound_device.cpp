/*
 * Opens sound backends through a replaceable factory and lends one of them to all playback
 * streams. A call to acquire opens the backend if there is none and counts only a success, so each
 * non-null result needs exactly one release. The release that brings the count to zero moves the
 * backend out under the lock and destroys it afterwards.
 */
#include "pravik/sound/sound_device.h"

#include <utility>

#include "platform/media/sound/sound_pulse.h"

namespace pravik {
namespace {

std::mutex g_factory_mutex;
SoundDeviceFactory g_factory;  // empty: PulseAudio

}  // namespace

std::unique_ptr<platform::sound::SoundBackend> open_sound_device() {
    SoundDeviceFactory factory;
    {
        // The factory is copied under the lock but called outside it, so a slow open does not hold
        // up set_sound_device_factory.
        std::lock_guard lock(g_factory_mutex);
        factory = g_factory;
    }
    if (factory) return factory();
    return std::make_unique<platform::sound::PulseSoundBackend>();
}

void set_sound_device_factory(SoundDeviceFactory factory) {
    std::lock_guard lock(g_factory_mutex);
    g_factory = std::move(factory);
}

SharedOutputDevice& SharedOutputDevice::instance() {
    static SharedOutputDevice device;
    return device;
}

platform::sound::SoundBackend* SharedOutputDevice::acquire() {
    std::lock_guard lock(mutex_);
    if (!device_) {
        device_ = open_sound_device();
        if (!device_) return nullptr;
    }
    ++live_streams_;
    return device_.get();
}

void SharedOutputDevice::release() {
    std::unique_ptr<platform::sound::SoundBackend> closing;
    {
        std::lock_guard lock(mutex_);
        if (live_streams_ == 0) return;
        if (--live_streams_ == 0) closing = std::move(device_);
    }
    // Closed outside the lock: a backend joins its own thread when it goes.
}

uint32_t SharedOutputDevice::live_streams() const {
    std::lock_guard lock(mutex_);
    return live_streams_;
}

}  // namespace pravik
