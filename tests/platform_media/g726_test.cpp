// G.726 against ffmpeg's coder and the word packing.
//
// ffmpeg's coder departs from the standard in four places: it takes samples
// to 14 bits by division (rounding toward zero), rounds MIX on the sum
// rather than on the product's magnitude, leaks the zero predictor by 2^-8
// at 40 kbit/s (the standard: 2^-9) and sets the two lowest 40 kbit/s
// decision levels one higher. With those four choices the shared coder must
// reproduce ffmpeg bit for bit, which checks everything else (quantizer,
// reconstruction, predictors, floating forms, adaptation, tone and
// transition detection). Our own (standard) arithmetic is then compared with
// ffmpeg by signal-to-noise ratio, and its packing by what ffmpeg reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "platform/media/voice/g726.h"
#include "platform/media/voice/g726_coder.h"
#include "tests/platform_media/media_tools.h"

namespace {

using namespace platform::voice;
namespace detail = platform::voice::g726_detail;

constexpr int16_t kFfmpegQuant40[] = {-121, -15, 68,  139, 198, 250, 298, 339,
                                      378,  413, 445, 475, 502, 528, 553};

struct FfmpegArithmetic {
    static int input(int16_t sample) { return sample / 4; }
    // Clipped to 17 bits, then wrapped to 16.
    static int16_t output(int sr) {
        return static_cast<int16_t>(static_cast<uint16_t>(std::clamp(sr * 4, -0xFFFF, 0xFFFF)));
    }
    static int mix(int yl, int yu, int ap) {
        const int al = ap >= 256 ? 64 : ap >> 2;
        return (yl + (yu - (yl >> 6)) * al) >> 6;
    }
    static int b_leak_shift(int) { return 8; }
    static std::span<const int16_t> quant(const detail::RateTables& t) {
        return t.bits == 5 ? std::span<const int16_t>(kFfmpegQuant40) : t.quant;
    }
};

struct Rate {
    G726Rate rate;
    int bits;
    double min_snr_db;  // of our encode and decode of the test signal
};

const Rate kRates[] = {
    {G726Rate::k16, 2, 10}, {G726Rate::k24, 3, 16}, {G726Rate::k32, 4, 22}, {G726Rate::k40, 5, 26}};

constexpr size_t kTonalSamples = 12000;

// Two tones from sox (the first kTonalSamples), then a burst of noise at half
// scale (which drives the step size to its limits and trips the transition
// detector, yet keeps the predictor's sums inside 16 bits, where coders in the
// field differ), then quiet.
const std::vector<int16_t>& test_signal() {
    static const std::vector<int16_t> signal = [] {
        std::vector<int16_t> s = mediatest::sox_sine(440, 1.0, 0.6);
        const std::vector<int16_t> high = mediatest::sox_sine(2900, 0.5, 0.3);
        s.insert(s.end(), high.begin(), high.end());
        s.resize(kTonalSamples);
        uint32_t lcg = 12345;
        for (int i = 0; i < 4000; ++i) {
            lcg = lcg * 1664525u + 1013904223u;
            s.push_back(static_cast<int16_t>(static_cast<int32_t>(lcg) >> 17));
        }
        s.insert(s.end(), 800, 0);
        return s;
    }();
    return signal;
}

// ffmpeg's "g726" stream: codes packed most significant bit first.
std::vector<uint8_t> unpack_msb_first(const std::vector<uint8_t>& bytes, int bits, size_t count) {
    std::vector<uint8_t> codes;
    uint32_t acc = 0;
    int held = 0;
    for (uint8_t b : bytes) {
        acc = (acc << 8) | b;
        held += 8;
        while (held >= bits && codes.size() < count) {
            held -= bits;
            codes.push_back(static_cast<uint8_t>((acc >> held) & ((1u << bits) - 1)));
        }
    }
    return codes;
}

std::vector<uint8_t> pack_msb_first(const std::vector<uint8_t>& codes, int bits) {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int held = 0;
    for (uint8_t c : codes) {
        acc = (acc << bits) | c;
        held += bits;
        while (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<uint8_t>(acc >> held));
        }
    }
    if (held > 0) bytes.push_back(static_cast<uint8_t>(acc << (8 - held)));
    return bytes;
}

std::vector<std::string> ffmpeg_g726_input(int bits) {
    return {"-f", "g726", "-code_size", std::to_string(bits), "-sample_rate", "8000"};
}

class G726Test : public testing::TestWithParam<Rate> {};

TEST_P(G726Test, SharedArithmeticReproducesFfmpegBitForBit) {
    const Rate& r = GetParam();
    const std::vector<int16_t>& pcm = test_signal();
    const std::vector<uint8_t> packed = mediatest::ffmpeg_encode(
        pcm, {"-c:a", "g726", "-code_size", std::to_string(r.bits), "-f", "g726"});
    const std::vector<uint8_t> ffmpeg_codes = unpack_msb_first(packed, r.bits, pcm.size());
    ASSERT_EQ(ffmpeg_codes.size(), pcm.size());

    G726State encoder;
    g726_reset(encoder, r.rate);
    for (size_t i = 0; i < pcm.size(); ++i) {
        ASSERT_EQ(detail::encode<FfmpegArithmetic>(encoder, pcm[i]), ffmpeg_codes[i])
            << r.bits << "-bit code " << i;
    }

    const std::vector<int16_t> ffmpeg_pcm =
        mediatest::ffmpeg_decode(packed, ffmpeg_g726_input(r.bits));
    ASSERT_GE(ffmpeg_pcm.size(), pcm.size());
    G726State decoder;
    g726_reset(decoder, r.rate);
    for (size_t i = 0; i < pcm.size(); ++i) {
        ASSERT_EQ(detail::decode<FfmpegArithmetic>(decoder, ffmpeg_codes[i]), ffmpeg_pcm[i])
            << r.bits << "-bit sample " << i;
    }
}

// Compared on the tones only: ffmpeg wraps samples that overflow 16 bits,
// which the loud noise provokes.
std::vector<int16_t> tonal_signal() {
    const std::vector<int16_t>& all = test_signal();
    return {all.begin(), all.begin() + kTonalSamples};
}

TEST_P(G726Test, StandardCoderStaysCloseToFfmpeg) {
    const Rate& r = GetParam();
    const std::vector<int16_t> pcm = tonal_signal();
    // Our codes, decoded by us and by ffmpeg.
    G726State encoder;
    G726State decoder;
    g726_reset(encoder, r.rate);
    g726_reset(decoder, r.rate);
    std::vector<uint8_t> codes;
    std::vector<int16_t> ours;
    for (int16_t s : pcm)
        codes.push_back(g726_encode(encoder, s));
    for (uint8_t c : codes)
        ours.push_back(g726_decode(decoder, c));
    const std::vector<int16_t> theirs =
        mediatest::ffmpeg_decode(pack_msb_first(codes, r.bits), ffmpeg_g726_input(r.bits));
    ASSERT_GE(theirs.size(), pcm.size());
    EXPECT_GT(mediatest::snr_db(pcm, ours), r.min_snr_db);
    // ffmpeg's 40 kbit/s predictor leaks twice as fast, so its decoder drifts
    // from any standard encoder; the other rates agree closely.
    if (r.rate != G726Rate::k40) {
        EXPECT_GT(mediatest::snr_db(ours, theirs), 20.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, G726Test, testing::ValuesIn(kRates), [](const auto& info) {
    return std::to_string(info.param.bits * 8) + "k";
});

// At 16 and 32 kbit/s the word packing is ffmpeg's "g726" packing.
class G726PackingTest : public testing::TestWithParam<Rate> {};

TEST_P(G726PackingTest, FfmpegReadsOurPackingAndWeReadItsOwn) {
    const Rate& r = GetParam();
    const std::vector<int16_t> pcm = tonal_signal();

    G726State encoder;
    g726_reset(encoder, r.rate);
    std::vector<uint8_t> packed(pcm.size());
    packed.resize(
        g726_encode_packed(encoder, pcm.data(), pcm.size(), packed.data(), packed.size()));
    const size_t whole = pcm.size() / static_cast<size_t>(g726_codes_per_word(r.rate));
    ASSERT_EQ(packed.size(), whole * 4);
    G726State decoder;
    g726_reset(decoder, r.rate);
    std::vector<int16_t> ours(pcm.size());
    ours.resize(
        g726_decode_packed(decoder, packed.data(), packed.size(), ours.data(), ours.size()));
    const std::vector<int16_t> theirs = mediatest::ffmpeg_decode(packed, ffmpeg_g726_input(r.bits));
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_GT(mediatest::snr_db(ours, theirs), 20.0);

    // ffmpeg's packed stream, read by our unpacker, gives exactly what its
    // codes give one by one.
    const std::vector<uint8_t> ffmpeg_packed = mediatest::ffmpeg_encode(
        pcm, {"-c:a", "g726", "-code_size", std::to_string(r.bits), "-f", "g726"});
    const std::vector<uint8_t> codes = unpack_msb_first(ffmpeg_packed, r.bits, pcm.size());
    G726State one_by_one;
    G726State packed_decoder;
    g726_reset(one_by_one, r.rate);
    g726_reset(packed_decoder, r.rate);
    std::vector<int16_t> expected;
    for (uint8_t c : codes)
        expected.push_back(g726_decode(one_by_one, c));
    std::vector<int16_t> got(pcm.size());
    got.resize(g726_decode_packed(packed_decoder, ffmpeg_packed.data(), ffmpeg_packed.size(),
                                  got.data(), got.size()));
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(MatchingRates, G726PackingTest, testing::Values(kRates[0], kRates[2]),
                         [](const auto& info) {
                             return std::to_string(info.param.bits * 8) + "k";
                         });

// The word packing's own layout: codes right-aligned in a big-endian word.
struct WordCase {
    G726Rate rate;
    std::vector<uint8_t> codes;
    std::vector<uint8_t> bytes;
};

const WordCase kWordCases[] = {
    {G726Rate::k24, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x08, 0x00, 0x00, 0x00}},
    {G726Rate::k24, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, {0x3F, 0xFF, 0xFF, 0xFF}},
    {G726Rate::k24, {0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, {0x00, 0x00, 0x00, 0x05}},
    {G726Rate::k24, {1, 2, 3, 4, 5, 6, 7, 0, 1, 2}, {0x0A, 0x72, 0xEE, 0x0A}},
    {G726Rate::k40, {31, 0, 0, 0, 0, 0}, {0x3E, 0x00, 0x00, 0x00}},
    {G726Rate::k40, {0, 0, 0, 0, 0, 17}, {0x00, 0x00, 0x00, 0x11}},
    {G726Rate::k40, {1, 2, 3, 4, 5, 6}, {0x02, 0x21, 0x90, 0xA6}},
    {G726Rate::k16, {3, 2, 1, 0, 0, 1, 2, 3, 3, 3, 3, 3, 0, 0, 0, 0}, {0xE4, 0x1B, 0xFF, 0x00}},
    {G726Rate::k32, {1, 2, 3, 4, 5, 6, 7, 8}, {0x12, 0x34, 0x56, 0x78}},
};

TEST(G726Packing, WordsDecodeAsTheirCodesInOrder) {
    for (const WordCase& c : kWordCases) {
        G726State by_code;
        g726_reset(by_code, c.rate);
        std::vector<int16_t> expected;
        for (uint8_t code : c.codes)
            expected.push_back(g726_decode(by_code, code));
        G726State by_word;
        g726_reset(by_word, c.rate);
        std::vector<int16_t> got(32);
        got.resize(
            g726_decode_packed(by_word, c.bytes.data(), c.bytes.size(), got.data(), got.size()));
        EXPECT_EQ(got, expected) << "rate index " << int(c.rate);
    }
}

TEST(G726Packing, EncoderWritesItsCodesAsWords) {
    const std::vector<int16_t>& pcm = test_signal();
    for (const Rate& r : kRates) {
        const int per_word = g726_codes_per_word(r.rate);
        G726State by_code;
        g726_reset(by_code, r.rate);
        std::vector<uint8_t> expected;
        for (int w = 0; w < 50; ++w) {
            uint32_t word = 0;
            for (int k = 0; k < per_word; ++k) {
                word = word << r.bits | g726_encode(by_code, pcm[w * per_word + k]);
            }
            for (int shift = 24; shift >= 0; shift -= 8) {
                expected.push_back(static_cast<uint8_t>(word >> shift));
            }
        }
        G726State packer;
        g726_reset(packer, r.rate);
        // One sample short of 50 words: the partial word is not coded.
        std::vector<uint8_t> got(1024);
        got.resize(g726_encode_packed(packer, pcm.data(), 50 * per_word + per_word - 1, got.data(),
                                      got.size()));
        EXPECT_EQ(got, expected) << r.bits << " bits";
    }
}

TEST(G726Packing, DecoderTakesWholeCodesOnly) {
    const uint8_t bytes[7] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    struct Expect {
        G726Rate rate;
        size_t samples;
    };
    // 16 and 32 kbit/s codes never straddle bytes; 24 and 40 need whole words.
    for (const Expect e : {Expect{G726Rate::k16, 28}, Expect{G726Rate::k24, 10},
                           Expect{G726Rate::k32, 14}, Expect{G726Rate::k40, 6}}) {
        G726State s;
        g726_reset(s, e.rate);
        int16_t out[64];
        EXPECT_EQ(g726_decode_packed(s, bytes, sizeof bytes, out, 64), e.samples);
        g726_reset(s, e.rate);
        EXPECT_EQ(g726_decode_packed(s, bytes, sizeof bytes, out, 3), 3u) << "bounded output";
    }
}

TEST(G726, ResetGivesTheStandardsInitialState) {
    G726State s;
    std::memset(&s, 0x5A, sizeof s);
    g726_reset(s, G726Rate::k24);
    EXPECT_EQ(s.yl, 34816);
    EXPECT_EQ(s.yu, 544);
    EXPECT_EQ(s.dms, 0);
    EXPECT_EQ(s.dml, 0);
    EXPECT_EQ(s.ap, 0);
    EXPECT_EQ(s.td, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.a[i], 0);
        EXPECT_EQ(s.pk[i], 0);
        EXPECT_EQ(s.sr[i], 32);
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.b[i], 0);
        EXPECT_EQ(s.dq[i], 32);
    }
    EXPECT_EQ(g726_rate(s), G726Rate::k24);
}

}  // namespace
