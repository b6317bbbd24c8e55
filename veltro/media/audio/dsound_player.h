// Live sound of one device: each audio frame is decoded to 16-bit PCM with
// a CAudioCodec and written into a playback stream of the sound layer whose
// ring holds 4 seconds. The first `prebuffer_frames` frames after opening
// are held back and written together when the next one arrives, a start-up
// cushion against the network's jitter.
//
// Frames of 324 or 484 bytes whose third byte x 2 + 4 equals the length
// carry the voice kit's 4-byte header, which is skipped. Each frame is
// decoded in pieces of at most kDecodeBufferSamples samples, so a frame of
// any length (1500 bytes of IMA ADPCM are 3000 samples, of G.726 at 16
// kbit/s 6000) is played whole.
//
// One thread at a time (the media sink's sound lock) uses a player.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/sound/sound.h"
#include "veltro/media/audio/audio_codec.h"

namespace veltro {

// Seconds of sound the playback ring holds.
inline constexpr uint32_t kSoundRingSeconds = 4;
// Frames the media sink holds back before it starts playing.
inline constexpr uint32_t kSoundPrebufferFrames = 3;
// Samples decoded per piece of a frame.
inline constexpr uint32_t kDecodeBufferSamples = 2048;

class CDSoundPlayer {
public:
    // The sound layer's backend is the process's (system_backend()) unless
    // a test hands another; it outlives the player.
    CDSoundPlayer(uint32_t prebuffer_frames, uint32_t codec_id);
    CDSoundPlayer(uint32_t prebuffer_frames, uint32_t codec_id,
                  platform::sound::SoundBackend& backend);
    ~CDSoundPlayer();
    CDSoundPlayer(const CDSoundPlayer&) = delete;
    CDSoundPlayer& operator=(const CDSoundPlayer&) = delete;

    // Zero values mean 8000 Hz, 16 bits, 1 channel. Opens a paused playback
    // stream with a ring of kSoundRingSeconds; false without a sound device
    // (the player then stays silent).
    bool Open(uint32_t rate_hz, uint32_t bits, uint32_t channels);

    // The codec of the frames that follow.
    void SetCodec(uint32_t id);

    // Plays one frame (see above). `play_flags` is accepted for the
    // callers' sake; the ring is never played looping.
    void PushPcm(const uint8_t* frame, uint32_t length, uint32_t play_flags);

    // Stops playing, keeping what is queued.
    void Pause();
    // Stops, releases the stream and frees the pre-buffer.
    void Stop();

    // PCM bytes the ring had no room for.
    uint64_t dropped_bytes() const;

private:
    void play_frame(const uint8_t* frame, uint32_t length);
    void write(const int16_t* samples, size_t count);

    platform::sound::SoundBackend& backend_;
    std::unique_ptr<platform::sound::PlaybackStream> stream_;
    bool playing_ = false;
    CAudioCodec codec_;
    uint32_t codec_id_;
    const uint32_t prebuffer_capacity_;
    bool prebuffering_ = false;
    std::vector<std::vector<uint8_t>> prebuffer_;
    std::vector<int16_t> decode_buffer_;
};

}  // namespace veltro
