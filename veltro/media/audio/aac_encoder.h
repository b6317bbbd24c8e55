// The sound track of MP4 recordings: a device's sound frames (G.711 A-law,
// 16-bit PCM, G.726), at 8000 Hz mono, turned into AAC LC frames.
//
// The recording channel feeds each sound frame, then calls Encode until it
// returns 0, so less than one AAC frame of samples stays buffered between
// sound frames. Frames are stamped from the timestamp of the first sound
// frame fed while nothing was buffered: the first AAC frame 128 ms after it
// (1024 samples at 8000 Hz), the next ones 128 ms apart. Samples the AAC
// encoder still holds (it returns each frame one call late) count as
// buffered, so a steady stream is stamped without jumps.
//
// Sound frames are converted in pieces. A frame that brings the input
// buffer (kAacInputSamples) to its end, such as 1500 A-law bytes after a
// remainder of up to 1023 samples, or the 6000 samples of 1500 bytes of
// G.726 at 16 kbit/s, has whole AAC frames encoded as it is taken in; those
// wait in the encoder and Encode hands them out first, so nothing is lost
// and nothing is written past the buffer.
//
// One encoder per recording; used by one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/media/aac/aac_encoder.h"
#include "veltro/media/audio/audio_codec.h"

namespace veltro {

// Samples of input the encoder buffers (two AAC frames of mono sound).
inline constexpr uint32_t kAacInputSamples = 2048;

class AacEncoder {
public:
    // Null when the AAC encoder refuses the rate, channel count or format
    // (0 raw frames, 1 ADTS); it then says "Unsupported output format!" on
    // the standard error stream. The recording channel opens (8000, 1, 0).
    static std::unique_ptr<AacEncoder> Open(uint32_t sample_rate_hz, uint32_t channels,
                                            uint32_t output_format);
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // 1 when taken (nothing to take is taken), -1 for a codec it cannot
    // convert (mu-law 51, IMA ADPCM 53, anything but 2, 52 and 55..58): such
    // sound is not recorded. 16-bit PCM is little-endian.
    int32_t Feed(uint32_t codec_id, const uint8_t* data, uint32_t length, uint32_t timestamp_ms);

    // The next AAC frame: its bytes (valid until the next call), its
    // timestamp, and the byte count; 0 when no frame is ready. With `flush`
    // the last partial frame and the encoder's delayed frames come out too.
    int32_t Encode(uint32_t* timestamp_ms, const uint8_t** data, bool flush);

    // The AudioSpecificConfig the encoder reports ("15 88" for 8000 Hz
    // mono AAC LC).
    const std::vector<uint8_t>& decoder_specific_info() const { return decoder_info_; }

private:
    explicit AacEncoder(std::unique_ptr<platform::aac::Encoder> encoder);
    void take(const int16_t* samples, size_t count);
    // Gives the encoder `count` buffered samples (0 flushes) and keeps a
    // frame that comes out; false when none did.
    bool encode_from_buffer(uint32_t count);
    int32_t hand_out(uint32_t* timestamp_ms, const uint8_t** data);

    std::unique_ptr<platform::aac::Encoder> encoder_;
    uint32_t sample_rate_hz_ = 0;
    uint32_t frame_samples_ = 0;
    std::vector<float> input_;  // kAacInputSamples
    uint32_t buffered_ = 0;     // samples in input_
    std::vector<uint8_t> output_;
    std::deque<std::vector<uint8_t>> ready_;  // frames encoded while taking input in
    std::vector<uint8_t> handed_;             // the frame Encode returned last
    std::vector<uint8_t> decoder_info_;
    uint32_t timestamp_ms_ = 0;
    // Frames given to the encoder that have not come out yet (its delay).
    uint32_t frames_in_encoder_ = 0;
    std::unique_ptr<CAudioCodec> g726_;  // made on the first G.726 frame
};

}  // namespace veltro
