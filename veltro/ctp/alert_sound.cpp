/*
 * Loads a PCM WAV file into memory and loops it on a playback stream from a background thread.
 * PlayLoop parses the file, opens the stream and moves both into the thread, where Run owns them
 * until it returns. The two sides meet at stop_, which mutex_ guards and wake_ signals. The
 * destructor calls Stop, since the thread uses this object.
 */
#include "veltro/ctp/alert_sound.h"

#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/base/byte_order.h"
#include "platform/base/thread_start.h"

namespace veltro {

namespace {

constexpr uint16_t kWavPcm = 1;

}  // namespace

std::optional<WavSound> ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> file;
    char buffer[4096];
    // The last read usually falls short and fails the stream, but gcount still counts its bytes;
    // testing it keeps that tail.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        file.insert(file.end(), buffer, buffer + in.gcount());
        if (file.size() > kAlertSoundMaxBytes) return std::nullopt;
    }
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    WavSound sound;
    bool have_format = false;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint8_t* chunk = file.data() + at;
        const uint32_t size = platform::load_le32(chunk + 4);
        // The loop condition keeps this subtraction from wrapping. A chunk claiming more bytes
        // than remain rejects the whole file, so body + size stays inside the buffer.
        if (size > file.size() - at - 8) return std::nullopt;
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || platform::load_le16(body) != kWavPcm) return std::nullopt;
            sound.format.channels = platform::load_le16(body + 2);
            sound.format.rate_hz = platform::load_le32(body + 4);
            sound.format.bits_per_sample = platform::load_le16(body + 14);
            if (!platform::sound::format_supported(sound.format)) return std::nullopt;
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return std::nullopt;
            const uint32_t align = sound.format.block_align();
            // Keeps whole sample blocks: with 4-byte blocks a 10-byte chunk yields 8 bytes. An
            // empty result is refused because Run takes offsets modulo the pcm size.
            sound.pcm.assign(body, body + size / align * align);
            if (sound.pcm.empty()) return std::nullopt;
            return sound;
        }
        at += 8 + size + (size & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

AlertSound::AlertSound() : AlertSound(platform::sound::system_backend()) {}

AlertSound::AlertSound(platform::sound::SoundBackend& backend) : backend_(backend) {}

AlertSound::~AlertSound() {
    Stop();
}

bool AlertSound::PlayLoop(const std::string& path) {
    if (playing()) return true;
    Stop();  // a loop that ended by itself is joined
    auto sound = ReadWav(path);
    if (!sound) return false;
    platform::sound::PlaybackOptions options;
    options.format = sound->format;
    options.buffer_bytes = sound->format.bytes_per_second() * (2 * kAlertLeadMs) / 1000;
    auto stream = backend_.open_playback(options);
    if (!stream) return false;
    {
        // Cleared before the thread starts; a flag left set by Stop would end Run at its first
        // wait.
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    return platform::TryStartThread(
        thread_, [this, s = std::move(*sound), st = std::move(stream)]() mutable {
            Run(std::move(s), std::move(st));
        });
}

// The flag changes under the mutex so that Run cannot miss the wakeup between testing it and
// sleeping. The mutex is released before the join, because Run must retake it to leave its loop.
void AlertSound::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool AlertSound::playing() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && !stop_;
}

void AlertSound::Run(WavSound sound, std::unique_ptr<platform::sound::PlaybackStream> stream) {
    const uint32_t align = sound.format.block_align();
    // Rounded down to whole blocks, but at least one: at 22050 bytes per second with 2-byte
    // blocks, 2205 becomes 2204.
    const size_t slice = std::max<size_t>(
        sound.format.bytes_per_second() * kAlertSliceMs / 1000 / align * align, align);
    const size_t lead = sound.format.bytes_per_second() * kAlertLeadMs / 1000;
    size_t at = 0;
    // Queue one lead ahead, then a slice for every slice played.
    auto queue = [&](size_t bytes) {
        while (bytes > 0) {
            const size_t n = std::min(bytes, sound.pcm.size() - at);
            stream->write(sound.pcm.data() + at, n);
            at = (at + n) % sound.pcm.size();
            bytes -= n;
        }
    };
    queue(lead);
    stream->play();
    std::unique_lock lock(mutex_);
    // A timeout with stop_ unset means another slice is due. The lock is dropped while writing, so
    // Stop and playing() need not wait for the stream.
    while (
        !wake_.wait_for(lock, std::chrono::milliseconds(kAlertSliceMs), [this] { return stop_; })) {
        lock.unlock();
        queue(slice);
        lock.lock();
    }
    lock.unlock();
    stream->pause();
}

}  // namespace veltro
