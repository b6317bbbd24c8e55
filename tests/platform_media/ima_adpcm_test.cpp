// IMA ADPCM with the firmware's arithmetic: worked values, and the signal
// against sox sines and ffmpeg's textbook decoder of the same codes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/media/voice/ima_adpcm.h"
#include "tests/platform_media/media_tools.h"

namespace {

using platform::voice::ImaState;

struct DecodeCase {
    ImaState before;
    uint8_t code;
    ImaState after;
};

// difference = step * (code & 7) / 4 + step / 8; the textbook shift chain
// gives 11 (not 12) for the first row and 15 (not 16) for the code-3 row.
const DecodeCase kDecodeCases[] = {
    {{0, 0}, 0x7, {12, 8}},      {{12, 8}, 0x7, {42, 16}},        {{0, 0}, 0xF, {-12, 8}},
    {{0, 0}, 0x0, {0, 0}},       {{0, 10}, 0x3, {16, 9}},         {{100, 20}, 0x8, {94, 19}},
    {{0, 30}, 0x4, {146, 32}},   {{32760, 88}, 0x7, {32767, 88}}, {{-32760, 88}, 0xF, {-32768, 88}},
    {{0, 87}, 0x6, {32767, 88}},
};

TEST(ImaAdpcm, DecodesWorkedValues) {
    for (const DecodeCase& c : kDecodeCases) {
        ImaState state = c.before;
        const int16_t sample = platform::voice::ima_decode_code(state, c.code);
        EXPECT_EQ(sample, c.after.predicted)
            << "code " << int{c.code} << " from " << c.before.predicted << "/" << c.before.index;
        EXPECT_EQ(state.predicted, c.after.predicted);
        EXPECT_EQ(state.index, c.after.index);
    }
}

struct EncodeCase {
    ImaState before;
    int16_t sample;
    uint8_t code;
    ImaState after;
};

// code = min(7, |sample - predicted| * 4 / step), sign 8 below the prediction.
const EncodeCase kEncodeCases[] = {
    {{0, 0}, 100, 0x7, {12, 8}},       {{0, 0}, -5, 0xA, {-3, 0}},
    {{0, 0}, 1, 0x0, {0, 0}},          {{1000, 40}, 1000, 0x0, {1042, 39}},
    {{1000, 40}, 900, 0x9, {874, 39}}, {{-32768, 88}, 32767, 0x7, {28669, 88}},
};

TEST(ImaAdpcm, EncodesWorkedValues) {
    for (const EncodeCase& c : kEncodeCases) {
        ImaState state = c.before;
        EXPECT_EQ(platform::voice::ima_encode_sample(state, c.sample), c.code)
            << "sample " << c.sample;
        EXPECT_EQ(state.predicted, c.after.predicted) << "sample " << c.sample;
        EXPECT_EQ(state.index, c.after.index) << "sample " << c.sample;
    }
}

TEST(ImaAdpcm, PacksHighNibbleFirstAndBoundsTheOutput) {
    ImaState encoder;
    const int16_t samples[4] = {100, 100, -5, 7};
    uint8_t bytes[2];
    ASSERT_EQ(platform::voice::ima_encode(encoder, samples, 4, bytes, sizeof bytes), 2u);
    ImaState first;
    const uint8_t high = platform::voice::ima_encode_sample(first, 100);
    EXPECT_EQ(bytes[0] >> 4, high);

    // A decoder stops when the output is full; the state is that after the
    // last code decoded.
    ImaState full;
    int16_t all[4];
    ASSERT_EQ(platform::voice::ima_decode(full, bytes, 2, all, 4), 4u);
    ImaState partial;
    int16_t three[3];
    ASSERT_EQ(platform::voice::ima_decode(partial, bytes, 2, three, 3), 3u);
    EXPECT_EQ(std::memcmp(all, three, sizeof three), 0);
    EXPECT_EQ(partial.predicted, three[2]);
}

std::vector<int16_t> round_trip(const std::vector<int16_t>& pcm) {
    ImaState encoder;
    ImaState decoder;
    std::vector<uint8_t> coded(pcm.size() / 2);
    platform::voice::ima_encode(encoder, pcm.data(), pcm.size(), coded.data(), coded.size());
    std::vector<int16_t> decoded(pcm.size());
    platform::voice::ima_decode(decoder, coded.data(), coded.size(), decoded.data(),
                                decoded.size());
    return decoded;
}

TEST(ImaAdpcmMedia, SineSurvivesEncodeAndDecode) {
    struct Tone {
        double hz;
        double amplitude;
        double min_snr_db;
    };
    for (const Tone& tone :
         {Tone{440, 0.5, 20}, Tone{1000, 0.5, 20}, Tone{3000, 0.25, 8}, Tone{300, 0.05, 18}}) {
        const std::vector<int16_t> pcm = mediatest::sox_sine(tone.hz, 1.0, tone.amplitude);
        ASSERT_EQ(pcm.size(), 8000u);
        // The first 20 ms let the step size settle from its reset value.
        const std::vector<int16_t> decoded = round_trip(pcm);
        const std::vector<int16_t> ref(pcm.begin() + 160, pcm.end());
        const std::vector<int16_t> got(decoded.begin() + 160, decoded.end());
        EXPECT_GT(mediatest::snr_db(ref, got), tone.min_snr_db) << tone.hz << " Hz";
    }
}

// A mono IMA ADPCM WAV file (format 0x11) whose blocks carry our codes: each
// block starts with our decoder's state, so ffmpeg decodes the same codes
// from the same state with the textbook arithmetic.
std::vector<uint8_t> ima_wav(const std::vector<int16_t>& pcm, size_t* samples_per_block) {
    constexpr size_t kBlockAlign = 256;
    constexpr size_t kCodesPerBlock = (kBlockAlign - 4) * 2;
    *samples_per_block = kCodesPerBlock + 1;
    ImaState encoder;
    std::vector<uint8_t> data;
    for (size_t at = 0; at + kCodesPerBlock <= pcm.size(); at += kCodesPerBlock) {
        const auto predicted = static_cast<uint16_t>(static_cast<int16_t>(encoder.predicted));
        data.push_back(static_cast<uint8_t>(predicted));
        data.push_back(static_cast<uint8_t>(predicted >> 8));
        data.push_back(static_cast<uint8_t>(encoder.index));
        data.push_back(0);
        std::vector<uint8_t> ours(kCodesPerBlock / 2);
        platform::voice::ima_encode(encoder, pcm.data() + at, kCodesPerBlock, ours.data(),
                                    ours.size());
        // WAV keeps the first sample of a pair in the low nibble.
        for (uint8_t b : ours)
            data.push_back(static_cast<uint8_t>((b >> 4) | (b << 4)));
    }
    std::vector<uint8_t> wav;
    auto u16 = [&](uint32_t v) {
        wav.push_back(static_cast<uint8_t>(v));
        wav.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    tag("RIFF");
    u32(static_cast<uint32_t>(4 + 8 + 20 + 8 + data.size()));
    tag("WAVE");
    tag("fmt ");
    u32(20);
    u16(0x11);  // IMA ADPCM
    u16(1);     // mono
    u32(8000);  // rate
    u32(8000 * kBlockAlign / *samples_per_block);
    u16(kBlockAlign);
    u16(4);  // bits per sample
    u16(2);  // extra bytes
    u16(static_cast<uint32_t>(*samples_per_block));
    tag("data");
    u32(static_cast<uint32_t>(data.size()));
    wav.insert(wav.end(), data.begin(), data.end());
    return wav;
}

TEST(ImaAdpcmMedia, DecodingStaysCloseToFfmpegsOfTheSameCodes) {
    const std::vector<int16_t> pcm = mediatest::sox_sine(1000, 1.0, 0.5);
    size_t per_block = 0;
    const std::vector<int16_t> ffmpeg = mediatest::ffmpeg_decode(ima_wav(pcm, &per_block), {});
    const size_t codes_per_block = per_block - 1;
    const size_t blocks = pcm.size() / codes_per_block;
    ASSERT_EQ(ffmpeg.size(), blocks * per_block);

    // Our decoder over the same codes; ffmpeg's first sample of a block is
    // the header's prediction, which we do not output.
    const std::vector<int16_t> ours = round_trip(std::vector<int16_t>(
        pcm.begin(), pcm.begin() + static_cast<long>(blocks * codes_per_block)));
    std::vector<int16_t> theirs;
    for (size_t b = 0; b < blocks; ++b) {
        theirs.insert(theirs.end(), ffmpeg.begin() + static_cast<long>(b * per_block + 1),
                      ffmpeg.begin() + static_cast<long>((b + 1) * per_block));
    }
    EXPECT_GT(mediatest::snr_db(ours, theirs), 30.0);
    EXPECT_GT(mediatest::snr_db(pcm, theirs), 20.0);
}

}  // namespace
