// An AAC encoder in the shape of FAAC (open, read and set the configuration,
// decoder-specific information, encode one frame per call, close), built on
// libavcodec's native AAC encoder, since FAAC itself is not packaged here.
//
// FAAC's habits that callers rely on are kept:
// - Input is interleaved, either floats on the 16-bit scale (-32768..32767,
//   not -1..1) or 16-bit integers; one call takes at most `input_samples()`
//   samples (1024 per channel); a call with fewer samples is padded with
//   silence.
// - Output lags one frame behind: the first call returns 0 bytes, each later
//   call returns the frame of the call before. A call with no samples
//   flushes: it returns the frames still held, one per call, then 0.
// - The decoder-specific information is the 2-byte AudioSpecificConfig
//   (object type, sampling-frequency index, channel configuration; "15 88"
//   for AAC LC at 8000 Hz mono), without libavcodec's SBR sync extension.
// - Output is raw AAC frames, or ADTS frames (7-byte header, no CRC) when
//   the configuration asks for them.
//
// One encoder is used by one thread at a time; encoders share nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::aac {

enum class MpegVersion : uint32_t { kMpeg4 = 0, kMpeg2 = 1 };
// Audio object types; libavcodec's encoder makes AAC LC only.
enum class ObjectType : uint32_t { kMain = 1, kLow = 2, kSsr = 3, kLtp = 4 };
enum class OutputFormat : uint32_t { kRaw = 0, kAdts = 1 };
enum class ShortBlockControl : uint32_t { kNormal = 0, kNoShort = 1, kNoLong = 2 };

inline constexpr uint32_t kFrameSamplesPerChannel = 1024;
inline constexpr uint32_t kAdtsHeaderBytes = 7;
// The most bits one channel's frame may hold (the AAC decoder's input buffer).
inline constexpr uint32_t kMaxFrameBytesPerChannel = 6144 / 8;
inline constexpr uint32_t kMaxChannels = 6;
// The bit rate per channel when the configuration leaves it open, lowered
// to what a frame can hold at low sample rates (48000 at 8000 Hz).
inline constexpr uint32_t kDefaultBitRatePerChannel = 64000;

struct EncoderConfiguration {
    MpegVersion mpeg_version = MpegVersion::kMpeg4;
    ObjectType object_type = ObjectType::kLow;
    bool allow_mid_side = true;
    bool use_tns = false;
    bool use_lfe = false;
    uint32_t bit_rate_per_channel = 0;  // 0: the encoder's choice
    uint32_t bandwidth_hz = 0;          // 0: the encoder's choice; at most half the rate
    uint32_t quality = 0;               // 0: the encoder's choice; else 1..1000, 100 = normal
    OutputFormat output_format = OutputFormat::kRaw;
    ShortBlockControl short_block_control = ShortBlockControl::kNormal;
};

class Encoder {
public:
    // Null for a sample rate outside the AAC table (7350..96000 Hz) or a
    // channel count outside 1..kMaxChannels.
    static std::unique_ptr<Encoder> open(uint32_t sample_rate_hz, uint32_t channels);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Samples one call takes (1024 x channels) and the largest frame it
    // returns (with room for an ADTS header).
    uint32_t input_samples() const;
    uint32_t max_output_bytes() const;

    const EncoderConfiguration& configuration() const;
    // False (and nothing changes) for a setting the encoder cannot honour:
    // an object type other than LC, short-block control other than normal,
    // an LFE channel with five channels or fewer, a bandwidth above half the
    // sample rate, a quality above 1000, or any change after the first
    // encode.
    bool set_configuration(const EncoderConfiguration& configuration);

    std::vector<uint8_t> decoder_specific_info() const;

    // Encodes `count` interleaved samples (at most input_samples(); 0
    // flushes) and writes at most one frame into `out`. Returns its bytes, 0
    // when no frame is ready, or -1 on a failure (bad arguments, a frame
    // larger than `capacity` (it stays for the next call), the encoder
    // refused the input, or input after a flush).
    int32_t encode(const float* samples, uint32_t count, uint8_t* out, uint32_t capacity);
    int32_t encode(const int16_t* samples, uint32_t count, uint8_t* out, uint32_t capacity);

    struct State;

private:
    explicit Encoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The sampling-frequency index of the AAC table, or -1.
int sampling_frequency_index(uint32_t sample_rate_hz);

}  // namespace platform::aac
