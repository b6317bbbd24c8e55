/*
 * Encodes interleaved PCM to AAC through libavcodec, as raw frames or with ADTS headers. Opening
 * an Encoder only records rate and channels; the codec itself is opened by the first encode call,
 * which also freezes the configuration. Each call splits its samples into planes, sends one frame,
 * moves finished packets into a queue and returns at most one queued frame. A call with no samples
 * ends the input, and repeating it empties the queue until 0 comes back.
 */
#include "platform/media/aac/aac_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

namespace platform::aac {
namespace {

// The position in this table is the frequency index written into the ADTS header and the decoder
// configuration, so the order must not change.
constexpr std::array<uint32_t, 13> kSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                   22050, 16000, 12000, 11025, 8000,  7350};
// FAAC's scale of float input.
constexpr float kSampleScale = 32768.0f;
constexpr uint32_t kMaxQuality = 1000;
// libavcodec's AAC encoder takes its rate-distortion lambda from
// global_quality; 120 is its default, which matches FAAC's default quality
// of 100.
constexpr int kLambdaAtNormalQuality = 120;
constexpr uint32_t kNormalQuality = 100;
// The ADTS buffer-fullness value that marks a variable bit rate.
constexpr uint32_t kAdtsVariableFullness = 0x7FF;

// The libav free functions take the address of a pointer and null it; here that is the deleter's
// own copy.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

int sampling_frequency_index(uint32_t sample_rate_hz) {
    for (size_t i = 0; i < kSampleRates.size(); ++i) {
        if (kSampleRates[i] == sample_rate_hz) return static_cast<int>(i);
    }
    return -1;
}

struct Encoder::State {
    uint32_t sample_rate_hz = 0;
    uint32_t channels = 0;
    EncoderConfiguration configuration;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    // One send can yield no packet or several, while a call returns at most one, so the surplus
    // waits here in order.
    std::deque<std::vector<uint8_t>> ready;  // whole frames, headers included
    // Counted in samples per channel; it advances by a full frame even when the input was short
    // and padded.
    int64_t next_pts = 0;
    bool started = false;  // the first encode ran (the configuration is fixed)
    bool flushed = false;
    // Set when the codec could not be opened; every later encode then returns -1 without trying
    // again.
    bool failed = false;

    bool open_codec();
    bool take_packets();
    std::vector<uint8_t> framed(const uint8_t* data, size_t bytes) const;
    int32_t encode_planar(const float* const* planes, uint32_t per_channel, uint8_t* out,
                          uint32_t capacity);
    int32_t hand_out(uint8_t* out, uint32_t capacity);
};

bool Encoder::State::open_codec() {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr) return false;
    context.reset(avcodec_alloc_context3(codec));
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!context || !frame || !packet) return false;
    AVCodecContext* c = context.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = static_cast<int>(sample_rate_hz);
    av_channel_layout_default(&c->ch_layout, static_cast<int>(channels));
    c->profile = FF_PROFILE_AAC_LOW;
    // The bits of the largest allowed frame times the frames per second, for one channel. Both the
    // default and a requested bit rate are held to it.
    const uint32_t ceiling =
        kMaxFrameBytesPerChannel * 8 * sample_rate_hz / kFrameSamplesPerChannel;
    const uint32_t per_channel = configuration.bit_rate_per_channel != 0
                                     ? configuration.bit_rate_per_channel
                                     : std::min(kDefaultBitRatePerChannel, ceiling);
    c->bit_rate = int64_t{std::min(per_channel, ceiling)} * channels;
    if (configuration.bandwidth_hz != 0) c->cutoff = static_cast<int>(configuration.bandwidth_hz);
    // Quality 0 leaves the bit rate in charge. Otherwise quality is scaled to lambda: 100 gives
    // 120, 50 gives 60, and the maximum of 1000 gives 1200.
    if (configuration.quality != 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality =
            static_cast<int>(configuration.quality * kLambdaAtNormalQuality / kNormalQuality);
    }
    AVDictionary* options = nullptr;
    // FAAC's "allow mid/side" lets the encoder choose; its absence forbids it.
    if (!configuration.allow_mid_side) av_dict_set(&options, "aac_ms", "0", 0);
    av_dict_set(&options, "aac_tns", configuration.use_tns ? "1" : "0", 0);
    const int opened = avcodec_open2(c, codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before the
    // result is looked at, on success and failure alike.
    av_dict_free(&options);
    if (opened < 0) return false;

    // av_frame_get_buffer sizes the planes from the format, sample count and channel layout, so
    // these must be set before it.
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = static_cast<int>(kFrameSamplesPerChannel);
    frame->sample_rate = c->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) < 0) return false;
    return av_frame_get_buffer(frame.get(), 0) >= 0;
}

std::vector<uint8_t> Encoder::State::framed(const uint8_t* data, size_t bytes) const {
    const bool adts = configuration.output_format == OutputFormat::kAdts;
    const size_t header = adts ? kAdtsHeaderBytes : 0;
    std::vector<uint8_t> out(header + bytes);
    if (adts) {
        // The length field counts the header too. For 200 bytes of data it is 207, split over
        // three bytes: 207 >> 11 = 0 in byte 3, 207 >> 3 = 25 in byte 4, and the low three bits
        // (7) at the top of byte 5.
        const auto length = static_cast<uint32_t>(out.size());
        // ADTS stores the object type less one, whereas decoder_specific_info writes it unreduced.
        const uint32_t profile = static_cast<uint32_t>(configuration.object_type) - 1;
        const auto index = static_cast<uint32_t>(sampling_frequency_index(sample_rate_hz));
        const uint32_t id = configuration.mpeg_version == MpegVersion::kMpeg2 ? 1 : 0;
        out[0] = 0xFF;
        out[1] = static_cast<uint8_t>(0xF0 | id << 3 | 0x01);  // layer 0, no CRC
        out[2] = static_cast<uint8_t>(profile << 6 | index << 2 | channels >> 2);
        out[3] = static_cast<uint8_t>((channels & 3) << 6 | length >> 11);
        out[4] = static_cast<uint8_t>(length >> 3);
        out[5] = static_cast<uint8_t>((length & 7) << 5 | kAdtsVariableFullness >> 6);
        out[6] = static_cast<uint8_t>((kAdtsVariableFullness & 0x3F) << 2);  // one raw block
    }
    if (bytes > 0) std::memcpy(out.data() + header, data, bytes);
    return out;
}

bool Encoder::State::take_packets() {
    for (;;) {
        const int r = avcodec_receive_packet(context.get(), packet.get());
        // EAGAIN means the codec wants more input and EOF that it is drained; both are normal
        // ends. Emptying the codec here also keeps it ready to accept the next frame.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        ready.push_back(framed(packet->data, static_cast<size_t>(packet->size)));
        av_packet_unref(packet.get());
    }
}

int32_t Encoder::State::hand_out(uint8_t* out, uint32_t capacity) {
    if (ready.empty()) return 0;
    const std::vector<uint8_t>& next = ready.front();
    // The frame stays at the front of the queue, so a later call with enough room still gets it.
    // The samples of the refused call have already gone to the codec; sending them again would
    // encode them twice.
    if (next.size() > capacity) return -1;
    std::memcpy(out, next.data(), next.size());
    const auto bytes = static_cast<int32_t>(next.size());
    ready.pop_front();
    return bytes;
}

int32_t Encoder::State::encode_planar(const float* const* planes, uint32_t per_channel,
                                      uint8_t* out, uint32_t capacity) {
    if (failed || out == nullptr) return -1;
    if (!started) {
        // Set before the open, so the configuration stays fixed even when opening fails.
        started = true;
        if (!open_codec()) {
            failed = true;
            return -1;
        }
    }
    // No samples means end of input. The null frame that starts draining is sent once; further
    // empty calls just hand out what is queued.
    if (per_channel == 0) {
        if (!flushed) {
            flushed = true;
            if (avcodec_send_frame(context.get(), nullptr) < 0) return -1;
        }
    } else {
        // The codec may still hold a reference to the last frame's buffer; this gives the frame a
        // buffer of its own before it is overwritten. Samples after the end of input are refused.
        if (flushed || av_frame_make_writable(frame.get()) < 0) return -1;
        for (uint32_t ch = 0; ch < channels; ++ch) {
            auto* dst = reinterpret_cast<float*>(frame->extended_data[ch]);
            std::copy(planes[ch], planes[ch] + per_channel, dst);
            // A short block is padded with silence, because the frame always has its full length.
            std::fill(dst + per_channel, dst + kFrameSamplesPerChannel, 0.0f);
        }
        frame->pts = next_pts;
        next_pts += kFrameSamplesPerChannel;
        if (avcodec_send_frame(context.get(), frame.get()) < 0) return -1;
    }
    if (!take_packets()) return -1;
    return hand_out(out, capacity);
}

Encoder::Encoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Encoder::~Encoder() = default;

std::unique_ptr<Encoder> Encoder::open(uint32_t sample_rate_hz, uint32_t channels) {
    // Refusing unlisted rates here lets later code cast the index to unsigned without checking for
    // -1, and refusing zero channels keeps the divisions in encode valid.
    if (sampling_frequency_index(sample_rate_hz) < 0 || channels == 0 || channels > kMaxChannels) {
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->sample_rate_hz = sample_rate_hz;
    state->channels = channels;
    return std::unique_ptr<Encoder>(new Encoder(std::move(state)));
}

uint32_t Encoder::input_samples() const {
    return kFrameSamplesPerChannel * state_->channels;
}

uint32_t Encoder::max_output_bytes() const {
    // The header is counted for raw output as well, so the result does not depend on the
    // configured format.
    return kMaxFrameBytesPerChannel * state_->channels + kAdtsHeaderBytes;
}

const EncoderConfiguration& Encoder::configuration() const {
    return state_->configuration;
}

bool Encoder::set_configuration(const EncoderConfiguration& c) {
    // open_codec has already read the configuration by then. A refused configuration changes
    // nothing, as the copy is made after all checks.
    if (state_->started) return false;
    if (c.object_type != ObjectType::kLow) return false;
    if (c.mpeg_version != MpegVersion::kMpeg4 && c.mpeg_version != MpegVersion::kMpeg2)
        return false;
    if (c.output_format != OutputFormat::kRaw && c.output_format != OutputFormat::kAdts)
        return false;
    if (c.short_block_control != ShortBlockControl::kNormal) return false;
    if (c.use_lfe && state_->channels <= 5) return false;
    // Half the sample rate is the highest frequency the signal can carry: 24000 at 48000 Hz.
    if (c.bandwidth_hz > state_->sample_rate_hz / 2) return false;
    if (c.quality > kMaxQuality) return false;
    state_->configuration = c;
    return true;
}

std::vector<uint8_t> Encoder::decoder_specific_info() const {
    const auto object = static_cast<uint32_t>(state_->configuration.object_type);
    // For an object type of 2, 44100 Hz (index 4) and 2 channels the bits are 0x1000 | 0x200 |
    // 0x10 = 0x1210, stored high byte first as 12 10.
    const auto index = static_cast<uint32_t>(sampling_frequency_index(state_->sample_rate_hz));
    // 5 bits object type, 4 bits frequency index, 4 bits channel
    // configuration, then frame length 1024, no core coder, no extension.
    const uint32_t bits = object << 11 | index << 7 | state_->channels << 3;
    return {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
}

int32_t Encoder::encode(const float* samples, uint32_t count, uint8_t* out, uint32_t capacity) {
    const uint32_t channels = state_->channels;
    // The count covers all channels together and must be a whole number of sample groups. Null
    // samples are accepted with a count of 0, the call that ends the input.
    if (count > input_samples() || count % channels != 0 || (count > 0 && samples == nullptr)) {
        return -1;
    }
    const uint32_t per_channel = count / channels;
    std::array<std::array<float, kFrameSamplesPerChannel>, kMaxChannels> planes;
    std::array<const float*, kMaxChannels> pointers{};
    for (uint32_t ch = 0; ch < channels; ++ch) {
        // Input is on the 16-bit scale, so 16384 becomes 0.5. With two channels, plane 1 takes
        // samples 1, 3, 5 and so on.
        for (uint32_t i = 0; i < per_channel; ++i)
            planes[ch][i] = samples[i * channels + ch] / kSampleScale;
        pointers[ch] = planes[ch].data();
    }
    return state_->encode_planar(pointers.data(), per_channel, out, capacity);
}

int32_t Encoder::encode(const int16_t* samples, uint32_t count, uint8_t* out, uint32_t capacity) {
    const uint32_t channels = state_->channels;
    // Checked here as well as in the float overload, because the fixed array below is filled
    // before that overload runs.
    if (count > input_samples() || count % channels != 0 || (count > 0 && samples == nullptr)) {
        return -1;
    }
    std::array<float, kFrameSamplesPerChannel * kMaxChannels> floats;
    for (uint32_t i = 0; i < count; ++i)
        floats[i] = static_cast<float>(samples[i]);
    // Values keep their 16-bit scale; the float overload does the division, so -32768 reaches the
    // codec as -1.0.
    return encode(floats.data(), count, out, capacity);
}

}  // namespace platform::aac
