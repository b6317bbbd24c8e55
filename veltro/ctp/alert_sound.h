// AlertSound: the alarm sound of the video control, a WAV file played again
// and again until it is stopped.
//
// A thread of its own keeps the playback ring topped up a slice at a time,
// so the sound never waits on the GUI thread and the GUI thread never waits
// on the sound (Stop wakes the thread and joins it at once).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/sound/sound.h"

namespace veltro {

// The largest sound file taken.
inline constexpr size_t kAlertSoundMaxBytes = 16u * 1024u * 1024u;
// What one slice of the loop queues.
inline constexpr uint32_t kAlertSliceMs = 100;
// How far ahead of the device the loop keeps the ring.
inline constexpr uint32_t kAlertLeadMs = 400;

struct WavSound {
    platform::sound::PcmFormat format;
    std::vector<uint8_t> pcm;
};

// A RIFF/WAVE file of 8- or 16-bit PCM; nothing for any other file.
std::optional<WavSound> ReadWav(const std::string& path);

class AlertSound {
public:
    AlertSound();  // the process's sound device
    explicit AlertSound(platform::sound::SoundBackend& backend);
    ~AlertSound();
    AlertSound(const AlertSound&) = delete;
    AlertSound& operator=(const AlertSound&) = delete;

    // Starts looping `path`; while a loop plays, it goes on unchanged.
    // False when the file is not a sound, there is no device or the system
    // refused the thread.
    bool PlayLoop(const std::string& path);
    void Stop();
    bool playing() const;

private:
    void Run(WavSound sound, std::unique_ptr<platform::sound::PlaybackStream> stream);

    platform::sound::SoundBackend& backend_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

}  // namespace veltro
