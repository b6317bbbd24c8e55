// CAudioCodec: which codec decodes how, the frame rules (short IMA ADPCM
// frames, the cleared state), pieces that add up to the whole frame, the
// direct-talk encoder and the AAC decoder's preparation.
#include <gtest/gtest.h>

#include <vector>

#include "platform/media/voice/g711.h"
#include "platform/media/voice/g726.h"
#include "platform/media/voice/ima_adpcm.h"
#include "veltro/media/audio/audio_codec.h"

namespace {

using veltro::AudioCodecOpen;
using veltro::CAudioCodec;

// Decodes into room for 8192 samples and trims the result to what was written. Decode takes its
// capacity in samples but returns bytes, hence the division by two. A result of 0 or -1 gives an
// empty vector, so callers look at the byte count to tell the two apart.
std::vector<int16_t> decode(CAudioCodec& codec, const std::vector<uint8_t>& data, int32_t* bytes) {
    std::vector<int16_t> pcm(8192);
    *bytes = codec.Decode(data.data(), static_cast<uint32_t>(data.size()), pcm.data(),
                          static_cast<uint32_t>(pcm.size()));
    pcm.resize(*bytes > 0 ? static_cast<size_t>(*bytes) / 2 : 0);
    return pcm;
}

TEST(AudioCodec, G711Expansions) {
    CAudioCodec codec;
    EXPECT_EQ(codec.codec(), 2u) << "A-law by default";
    int32_t bytes = 0;
    // These two codes are the smallest positive and negative A-law steps, so a swapped sign or a
    // missing bit inversion would show at once.
    EXPECT_EQ(decode(codec, {0xD5, 0x55}, &bytes), (std::vector<int16_t>{8, -8}));
    EXPECT_EQ(bytes, 4);
    codec.SetCodec(51);
    EXPECT_EQ(decode(codec, {0xFF}, &bytes), (std::vector<int16_t>{0}));
}

struct OutputCase {
    uint32_t codec;
    size_t input_bytes;
    // 0 means the codec is known but the frame is too short to decode; -1 means this codec is not
    // decoded at all.
    int32_t pcm_bytes;
};

TEST(AudioCodec, OutputBytesByCodec) {
    // IMA ADPCM gives two samples per byte, so 4 bytes become 8 samples or 16 bytes, while 3 bytes
    // are below its minimum. The G.726 sizes follow from whole codes in 32-bit words: 40 bytes are
    // ten words, which hold ten 3-bit codes each for codec 56 (100 samples, 200 bytes) and six
    // 5-bit codes each for codec 58 (60 samples, 120 bytes). The bits left over in a word yield no
    // sample.
    const OutputCase cases[] = {
        {2, 320, 640}, {51, 320, 640}, {53, 3, 0},    {53, 4, 16},   {53, 160, 640}, {55, 40, 320},
        {56, 40, 200}, {57, 40, 160},  {58, 40, 120}, {52, 320, -1}, {59, 100, -1},  {7, 10, -1},
    };
    for (const OutputCase& c : cases) {
        CAudioCodec codec;
        codec.SetCodec(c.codec);
        int32_t bytes = 0;
        decode(codec, std::vector<uint8_t>(c.input_bytes, 0x5A), &bytes);
        EXPECT_EQ(bytes, c.pcm_bytes) << "codec " << c.codec << ", " << c.input_bytes << " bytes";
    }
}

TEST(AudioCodec, ImaAdpcmStartsFromAClearedStateWhenSetAgain) {
    const std::vector<uint8_t> frame = {0x17, 0x7F, 0x33, 0xA4, 0x71, 0x08};
    CAudioCodec codec;
    codec.SetCodec(53);
    int32_t bytes = 0;
    const std::vector<int16_t> first = decode(codec, frame, &bytes);
    // The same bytes decode differently the second time because the predictor and step index start
    // from where the first frame ended.
    const std::vector<int16_t> carried = decode(codec, frame, &bytes);
    EXPECT_NE(first, carried) << "the state runs on within one setting";
    // Setting the codec that is already set must still clear the state; a shortcut for an
    // unchanged id would break the next check.
    codec.SetCodec(53);
    EXPECT_EQ(decode(codec, frame, &bytes), first);
    // The kit's decoder from a cleared state is the reference.
    platform::voice::ImaState state;
    std::vector<int16_t> expected(frame.size() * 2);
    platform::voice::ima_decode(state, frame.data(), frame.size(), expected.data(),
                                expected.size());
    EXPECT_EQ(first, expected);
}

// The pieces of one large frame are the frame decoded in one go, for each
// codec (1500 bytes: 3000 IMA ADPCM samples, 6000 G.726-16 samples).
TEST(AudioCodec, PiecesAddUpToTheWholeFrame) {
    // The shifted term keeps the bytes from repeating every 256, so a piece taken from the wrong
    // offset does not pass by chance.
    std::vector<uint8_t> frame(1500);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
    // Codecs 52 and 59 are left out because Decode answers -1 for them.
    for (uint32_t id : {2u, 51u, 53u, 55u, 56u, 57u, 58u}) {
        CAudioCodec whole;
        whole.OpenAudioCodec(AudioCodecOpen{id, nullptr, 0});
        // Room for the longest result, the 6000 samples of codec 55, so the reference itself is
        // never cut.
        std::vector<int16_t> expected(8000);
        const int32_t bytes = whole.Decode(frame.data(), 1500, expected.data(), 8000);
        ASSERT_GT(bytes, 0) << id;
        expected.resize(static_cast<size_t>(bytes) / 2);

        CAudioCodec pieces;
        pieces.OpenAudioCodec(AudioCodecOpen{id, nullptr, 0});
        std::vector<int16_t> scratch(2048);
        std::vector<int16_t> got;
        size_t calls = 0;
        // The scratch buffer is reused between callbacks, so the callback copies its samples out.
        // The codec state has to run on from piece to piece, or the samples after the first
        // boundary would differ from the whole decode.
        const int32_t total = pieces.DecodeInChunks(frame.data(), 1500, scratch.data(), 2048,
                                                    [&](const int16_t* s, size_t n) {
                                                        EXPECT_LE(n, 2048u);
                                                        got.insert(got.end(), s, s + n);
                                                        ++calls;
                                                    });
        EXPECT_EQ(total, bytes) << id;
        EXPECT_EQ(got, expected) << id;
        // The two G.711 codecs give only 1500 samples and may come in a single call. The others
        // give from 2250 to 6000 and need several.
        if (expected.size() > 2048) {
            EXPECT_GT(calls, 1u) << id;
        }
    }
}

TEST(AudioCodec, DecodeCutsAtTheCapacity) {
    CAudioCodec codec;
    codec.SetCodec(55);
    const std::vector<uint8_t> frame(1500, 0x96);
    // One element more than the capacity passed below serves as a guard. The frame holds 6000
    // samples, of which 2048 fit, making 4096 bytes.
    std::vector<int16_t> pcm(2048 + 1, 0x1234);
    EXPECT_EQ(codec.Decode(frame.data(), 1500, pcm.data(), 2048), 4096);
    EXPECT_EQ(pcm[2048], 0x1234) << "nothing written past the capacity";
}

struct TalkCase {
    uint32_t codec;
    int32_t encoded_bytes;  // for a 960-byte block
};

TEST(AudioCodec, DirectTalkEncoding) {
    // The block is 480 samples. Codec 53 packs them in 4 bits each, 240 bytes; codec 56 puts ten
    // in a 32-bit word, so 48 words or 192 bytes; codec 58 puts six, so 80 words or 320 bytes.
    // Codecs that cannot be encoded give 0 here, unlike the -1 of Decode.
    const TalkCase cases[] = {{2, 480},  {51, 480}, {53, 240}, {55, 120}, {56, 192},
                              {57, 240}, {58, 320}, {52, 0},   {59, 0}};
    std::vector<int16_t> block(480);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<int16_t>((i % 40) * 800 - 16000);
    for (const TalkCase& c : cases) {
        CAudioCodec codec;
        codec.SetCodec(c.codec);
        std::vector<uint8_t> out(1024, 0);
        // The input length is in bytes although the pointer is to 16-bit samples, so 960 stands
        // for the 480 samples of the block.
        EXPECT_EQ(codec.EncodeForDirectTalk(block.data(), 960, out.data(), 1024), c.encoded_bytes)
            << "codec " << c.codec;
    }
    // A-law is the kit's encoder, byte for byte.
    CAudioCodec codec;
    std::vector<uint8_t> out(480), expected(480);
    codec.EncodeForDirectTalk(block.data(), 960, out.data(), 480);
    platform::voice::alaw_encode(block.data(), 480, expected.data());
    EXPECT_EQ(out, expected);
}

TEST(AudioCodec, AacDecoderIsPreparedFromTheConfiguration) {
    CAudioCodec codec;
    // The bits read 00010 1011 0001 000: object type 2, frequency index 11, one channel, then
    // three zero bits.
    const uint8_t config[] = {0x15, 0x88};
    EXPECT_TRUE(codec.OpenAudioCodec(AudioCodecOpen{59, config, 2}));
    EXPECT_TRUE(codec.aac_decoder_open());
    ASSERT_TRUE(codec.aac_stream_info().has_value());
    EXPECT_EQ(codec.aac_stream_info()->object_type, 2u);
    EXPECT_EQ(codec.aac_stream_info()->sampling_frequency_index, 11u) << "8000 Hz";
    int32_t bytes = 0;
    decode(codec, {0x21, 0x10, 0x05}, &bytes);
    // An open decoder does not change this: configuration is read, but Decode still refuses the
    // frames.
    EXPECT_EQ(bytes, -1) << "AAC frames are not decoded";

    // Another codec closes it.
    EXPECT_TRUE(codec.OpenAudioCodec(AudioCodecOpen{2, nullptr, 0}));
    EXPECT_FALSE(codec.aac_decoder_open());

    // Without configuration data the decoder is open and waits for them.
    EXPECT_TRUE(codec.OpenAudioCodec(AudioCodecOpen{59, nullptr, 0}));
    // Open and configured are separate states: the decoder can be open while the stream
    // information is still empty.
    EXPECT_TRUE(codec.aac_decoder_open());
    EXPECT_FALSE(codec.aac_stream_info().has_value());
}

TEST(AudioCodec, ARefusedAacConfigurationClosesTheDecoder) {
    CAudioCodec codec;
    const uint8_t garbage[] = {0xFF, 0xFF};  // object type 31 escape, no more bits
    EXPECT_FALSE(codec.OpenAudioCodec(AudioCodecOpen{59, garbage, 2}));
    EXPECT_FALSE(codec.aac_decoder_open());
}

}  // namespace
