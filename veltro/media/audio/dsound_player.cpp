#include "veltro/media/audio/dsound_player.h"

#include <bit>
#include <span>

#include "platform/media/voice/voice_frame.h"

namespace veltro {
namespace {

// PCM goes to the sound layer as 16-bit little-endian samples, which is the
// decoder's output as it lies in memory here.
static_assert(std::endian::native == std::endian::little);

constexpr uint32_t kDefaultRateHz = 8000;
constexpr uint16_t kDefaultBits = 16;
constexpr uint16_t kDefaultChannels = 1;

}  // namespace

CDSoundPlayer::CDSoundPlayer(uint32_t prebuffer_frames, uint32_t codec_id)
    : CDSoundPlayer(prebuffer_frames, codec_id, platform::sound::system_backend()) {}

CDSoundPlayer::CDSoundPlayer(uint32_t prebuffer_frames, uint32_t codec_id,
                             platform::sound::SoundBackend& backend)
    : backend_(backend),
      codec_id_(codec_id),
      prebuffer_capacity_(prebuffer_frames),
      decode_buffer_(kDecodeBufferSamples) {
    codec_.SetCodec(codec_id);
}

CDSoundPlayer::~CDSoundPlayer() {
    Stop();
}

bool CDSoundPlayer::Open(uint32_t rate_hz, uint32_t bits, uint32_t channels) {
    Stop();
    platform::sound::PlaybackOptions options;
    options.format.rate_hz = rate_hz != 0 ? rate_hz : kDefaultRateHz;
    options.format.bits_per_sample = bits != 0 ? static_cast<uint16_t>(bits) : kDefaultBits;
    options.format.channels = channels != 0 ? static_cast<uint16_t>(channels) : kDefaultChannels;
    if (!platform::sound::format_supported(options.format)) return false;
    options.buffer_bytes = kSoundRingSeconds * options.format.bytes_per_second();
    stream_ = backend_.open_playback(options);
    if (!stream_) return false;
    prebuffering_ = prebuffer_capacity_ != 0;
    prebuffer_.clear();
    return true;
}

void CDSoundPlayer::SetCodec(uint32_t id) {
    codec_id_ = id;
    codec_.SetCodec(id);
}

void CDSoundPlayer::PushPcm(const uint8_t* frame, uint32_t length, uint32_t /*play_flags*/) {
    if (!stream_) return;
    if (prebuffering_) {
        if (prebuffer_.size() < prebuffer_capacity_) {
            prebuffer_.emplace_back(frame, frame + (frame != nullptr ? length : 0));
            return;
        }
        // The frame after the cushion: the held frames go first, in order.
        prebuffering_ = false;
        std::vector<std::vector<uint8_t>> held;
        held.swap(prebuffer_);
        for (const std::vector<uint8_t>& f : held)
            play_frame(f.data(), static_cast<uint32_t>(f.size()));
    }
    play_frame(frame, length);
}

void CDSoundPlayer::play_frame(const uint8_t* frame, uint32_t length) {
    // Every frame is decoded as a frame of the player's codec; for IMA ADPCM
    // this starts each frame from a cleared state.
    codec_.SetCodec(codec_id_);
    if (frame == nullptr || length == 0) return;
    const std::span<const uint8_t> payload =
        platform::voice::device_frame_payload(std::span<const uint8_t>(frame, length));
    if (payload.empty()) return;
    codec_.DecodeInChunks(payload.data(), static_cast<uint32_t>(payload.size()),
                          decode_buffer_.data(), kDecodeBufferSamples,
                          [this](const int16_t* samples, size_t count) { write(samples, count); });
}

void CDSoundPlayer::write(const int16_t* samples, size_t count) {
    // What the ring has no room for is dropped and counted by the stream.
    stream_->write(reinterpret_cast<const uint8_t*>(samples), count * sizeof(int16_t));
    if (!playing_) playing_ = stream_->play();
}

void CDSoundPlayer::Pause() {
    if (stream_) stream_->pause();
    playing_ = false;
}

void CDSoundPlayer::Stop() {
    stream_.reset();
    playing_ = false;
    prebuffering_ = false;
    prebuffer_.clear();
    prebuffer_.shrink_to_fit();
}

uint64_t CDSoundPlayer::dropped_bytes() const {
    return stream_ ? stream_->dropped_bytes() : 0;
}

}  // namespace veltro
