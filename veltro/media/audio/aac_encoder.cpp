/*
 * Converts sound frames to float samples, gathers them in input_ and encodes them into AAC frames
 * that queue in ready_. Feed decodes piece by piece into take, which encodes only when the buffer
 * is full; Encode empties ready_ first and then encodes what input_ still holds. Both paths go
 * through encode_from_buffer, which alone removes samples and tracks the frames inside the
 * encoder. That count, buffered_ and ready_ together tell Feed whether earlier sound is still
 * pending.
 */
#include "veltro/media/audio/aac_encoder.h"

#include <algorithm>
#include <cstdio>

#include "platform/media/voice/codec_id.h"
#include "platform/media/voice/g711.h"
#include "platform/media/voice/g726.h"

namespace veltro {
namespace {

using platform::voice::CodecId;

// Samples converted per piece of a sound frame.
constexpr uint32_t kPieceSamples = 1024;
// The most channels a recording's sound has that still leave the LFE
// channel out.
constexpr uint32_t kChannelsWithoutLfe = 5;

}  // namespace

AacEncoder::AacEncoder(std::unique_ptr<platform::aac::Encoder> encoder)
    : encoder_(std::move(encoder)) {}

AacEncoder::~AacEncoder() = default;

std::unique_ptr<AacEncoder> AacEncoder::Open(uint32_t sample_rate_hz, uint32_t channels,
                                             uint32_t output_format) {
    auto encoder = platform::aac::Encoder::open(sample_rate_hz, channels);
    if (!encoder) {
        std::fputs("Unsupported output format!\n", stderr);
        return nullptr;
    }
    platform::aac::EncoderConfiguration c = encoder->configuration();
    c.mpeg_version = platform::aac::MpegVersion::kMpeg4;
    c.object_type = platform::aac::ObjectType::kLow;
    c.allow_mid_side = true;
    c.use_tns = false;
    // Five channels leave the LFE channel out, six turn it on.
    c.use_lfe = channels > kChannelsWithoutLfe;
    c.bandwidth_hz = sample_rate_hz / 2;
    c.bit_rate_per_channel = 0;
    c.quality = 0;
    c.output_format = static_cast<platform::aac::OutputFormat>(output_format);
    c.short_block_control = platform::aac::ShortBlockControl::kNormal;
    if (!encoder->set_configuration(c)) {
        std::fputs("Unsupported output format!\n", stderr);
        return nullptr;
    }
    std::unique_ptr<AacEncoder> self(new AacEncoder(std::move(encoder)));
    self->sample_rate_hz_ = sample_rate_hz;
    self->frame_samples_ = self->encoder_->input_samples();
    // frame_samples_ counts the samples of all channels, so two frames need 2048 entries for 1024
    // and 4096 for 2048. Room for at least one frame is what lets take free space when the buffer
    // is full.
    self->input_.resize(std::max(kAacInputSamples, 2 * self->frame_samples_));
    self->output_.resize(self->encoder_->max_output_bytes());
    self->decoder_info_ = self->encoder_->decoder_specific_info();
    return self;
}

int32_t AacEncoder::Feed(uint32_t codec_id, const uint8_t* data, uint32_t length,
                         uint32_t timestamp_ms) {
    if (data == nullptr || length == 0) return 1;
    const auto codec = static_cast<CodecId>(codec_id);
    const bool g726 = platform::voice::g726_rate_of(codec).has_value();
    if (codec != CodecId::kG711ALaw && codec != CodecId::kPcm16 && !g726) return -1;
    // The clock is set only when no sound is pending in the buffer, the queue or the encoder.
    // Otherwise the frame's own timestamp is ignored and hand_out goes on counting, which keeps
    // the stamps evenly spaced.
    if (buffered_ == 0 && ready_.empty() && frames_in_encoder_ == 0) timestamp_ms_ = timestamp_ms;

    int16_t piece[kPieceSamples];
    if (codec == CodecId::kG711ALaw) {
        for (uint32_t at = 0; at < length; at += kPieceSamples) {
            const uint32_t n = std::min(kPieceSamples, length - at);
            platform::voice::alaw_decode(data + at, n, piece);
            take(piece, n);
        }
    } else if (codec == CodecId::kPcm16) {
        // An odd last byte is left out, since it is only half a sample.
        const uint32_t samples = length / 2;
        for (uint32_t at = 0; at < samples; at += kPieceSamples) {
            const uint32_t n = std::min(kPieceSamples, samples - at);
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* s = data + 2 * (at + i);
                piece[i] = static_cast<int16_t>(s[0] | s[1] << 8);
            }
            take(piece, n);
        }
    } else {
        // The decoder is kept while the codec stays the same, because G.726 predicts each sample
        // from the ones before it. A new codec id starts with a fresh one.
        if (!g726_ || g726_->codec() != codec_id) {
            g726_ = std::make_unique<CAudioCodec>();
            g726_->OpenAudioCodec(AudioCodecOpen{codec_id, nullptr, 0});
        }
        g726_->DecodeInChunks(
            data, length, piece, kPieceSamples,
            [this](const int16_t* samples, size_t count) { take(samples, count); });
    }
    return 1;
}

// Copies as much as fits, encodes one frame when the buffer is full, then goes on. With 1023
// samples buffered and 1500 A-law bytes coming in, the first piece of 1024 brings it to 2047; the
// second adds one, encodes 1024 of the 2048 and adds its other 475, leaving 1499.
void AacEncoder::take(const int16_t* samples, size_t count) {
    while (count > 0) {
        if (buffered_ == input_.size()) {
            // A full buffer holds at least one frame: encode it now.
            encode_from_buffer(frame_samples_);
            continue;
        }
        const size_t n = std::min<size_t>(input_.size() - buffered_, count);
        std::transform(samples, samples + n, input_.begin() + buffered_,
                       [](int16_t s) { return static_cast<float>(s); });
        buffered_ += static_cast<uint32_t>(n);
        samples += n;
        count -= n;
    }
}

bool AacEncoder::encode_from_buffer(uint32_t count) {
    const int32_t bytes = encoder_->encode(count > 0 ? input_.data() : nullptr, count,
                                           output_.data(), static_cast<uint32_t>(output_.size()));
    // The samples are consumed whatever came out, so a refusing encoder
    // cannot stall the recording.
    std::copy(input_.begin() + count, input_.begin() + buffered_, input_.begin());
    buffered_ -= count;
    // A frame that was accepted counts as held, even when no bytes came out. With a delay of one
    // frame, the first call raises the count to 1, the second goes to 2 and back to 1, and a flush
    // that yields a frame brings it to 0.
    if (count > 0 && bytes >= 0) ++frames_in_encoder_;
    if (bytes <= 0) return false;
    if (frames_in_encoder_ > 0) --frames_in_encoder_;
    ready_.emplace_back(output_.begin(), output_.begin() + bytes);
    return true;
}

int32_t AacEncoder::hand_out(uint32_t* timestamp_ms, const uint8_t** data) {
    // The bytes move to a member before the queue entry goes, so the pointer given to the caller
    // outlives pop_front.
    handed_ = std::move(ready_.front());
    ready_.pop_front();
    // The clock advances before it is read: 1024 * 1000 / 8000 adds 128, so sound starting at 5000
    // ms is stamped 5128, then 5256.
    timestamp_ms_ += platform::aac::kFrameSamplesPerChannel * 1000 / sample_rate_hz_;
    if (timestamp_ms != nullptr) *timestamp_ms = timestamp_ms_;
    if (data != nullptr) *data = handed_.data();
    return static_cast<int32_t>(handed_.size());
}

int32_t AacEncoder::Encode(uint32_t* timestamp_ms, const uint8_t** data, bool flush) {
    for (;;) {
        if (!ready_.empty()) return hand_out(timestamp_ms, data);
        uint32_t count = frame_samples_;
        if (buffered_ < frame_samples_) {
            if (!flush) return 0;
            const uint32_t channels = frame_samples_ / platform::aac::kFrameSamplesPerChannel;
            // A partial frame is cut to whole samples for each channel: 1001 buffered stereo
            // samples give 1000.
            count = buffered_ - buffered_ % channels;
        }
        // The encoder holds one frame back: a frame in may bring nothing
        // out yet, so go on with the next one.
        if (!encode_from_buffer(count) && count == 0) return 0;
    }
}

}  // namespace veltro
