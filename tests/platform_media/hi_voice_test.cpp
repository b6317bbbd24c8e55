// The voice kit's C interface: frames with the 4-byte header, per-state
// coding, refusals that leave state and buffers alone, transcoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/media/voice/g711.h"
#include "platform/media/voice/hi_voice.h"

namespace {

// Sampled at 8000 Hz. The amplitude has to stay within 32767, since the cast to int16_t does not
// clip.
std::vector<int16_t> tone(size_t samples, double hz = 700, double amplitude = 9000) {
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i) {
        pcm[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * double(i) / 8000.0));
    }
    return pcm;
}

// frame_bytes is the 4-byte header plus the payload. Codec 53 puts two samples in a byte, so 640
// samples take 320 + 4 bytes. Codec 56 puts ten in a 4-byte word, so 320 samples take 128 + 4, and
// codec 58 puts six in a word, so 324 samples take 216 + 4. With no samples the frame is the
// header alone.
struct FrameCase {
    uint32_t codec;
    uint32_t samples;
    uint32_t frame_bytes;
};

// 324- and 484-byte frames: the sizes devices send with the header.
const FrameCase kFrameCases[] = {
    {2, 320, 324}, {2, 480, 484},  {51, 320, 324}, {53, 640, 324}, {53, 960, 484},
    {55, 320, 84}, {56, 320, 132}, {57, 320, 164}, {58, 324, 220}, {2, 0, 4},
};

TEST(HiVoice, FramesCarryTheHeaderAndRoundTrip) {
    for (const FrameCase& c : kFrameCases) {
        HiVoiceState encoder;
        HiVoiceState decoder;
        ASSERT_EQ(HI_VOICE_EncReset(&encoder, c.codec), HI_VOICE_OK);
        ASSERT_EQ(HI_VOICE_DecReset(&decoder, c.codec), HI_VOICE_OK);
        const std::vector<int16_t> pcm = tone(c.samples);
        // The 16 spare bytes show that the returned length follows from the samples and not from
        // the buffer size.
        std::vector<uint8_t> frame(c.frame_bytes + 16);
        const int32_t n = HI_VOICE_EncodeFrame(&encoder, pcm.data(), c.samples, frame.data(),
                                               static_cast<uint32_t>(frame.size()));
        ASSERT_EQ(n, static_cast<int32_t>(c.frame_bytes)) << "codec " << c.codec;
        EXPECT_EQ(frame[0], 0x00);
        EXPECT_EQ(frame[1], 0x01);
        // Bytes 2 and 3 hold the payload length in 16-bit units, low byte first: a 324-byte frame
        // carries 160.
        EXPECT_EQ(frame[2] | frame[3] << 8, static_cast<int>((c.frame_bytes - 4) / 2));
        std::vector<int16_t> decoded(c.samples + 8);
        ASSERT_EQ(HI_VOICE_DecodeFrame(&decoder, frame.data(), static_cast<uint32_t>(n),
                                       decoded.data(), static_cast<uint32_t>(decoded.size())),
                  static_cast<int32_t>(c.samples))
            << "codec " << c.codec;
    }
}

TEST(HiVoice, G711PayloadIsThePlainCode) {
    HiVoiceState encoder;
    ASSERT_EQ(HI_VOICE_EncReset(&encoder, 2), HI_VOICE_OK);
    const std::vector<int16_t> pcm = tone(320);
    uint8_t frame[324];
    ASSERT_EQ(HI_VOICE_EncodeFrame(&encoder, pcm.data(), 320, frame, sizeof frame), 324);
    EXPECT_EQ(frame[2], 160);
    EXPECT_EQ(frame[3], 0);
    for (size_t i = 0; i < 320; ++i)
        ASSERT_EQ(frame[4 + i], platform::voice::alaw_encode(pcm[i]));
}

TEST(HiVoice, AdpcmStateBelongsToEachStateRecord) {
    // Two encoders interleaved give the frames each gives alone.
    const std::vector<int16_t> a = tone(640, 500);
    const std::vector<int16_t> b = tone(640, 1900, 20000);
    for (uint32_t codec : {53u, 57u}) {
        // Codes two consecutive frames with a state of its own, as the reference for the
        // interleaved run.
        auto frames_alone = [&](const std::vector<int16_t>& pcm) {
            HiVoiceState s;
            HI_VOICE_EncReset(&s, codec);
            std::vector<uint8_t> out;
            // Two frames are needed: the second starts from the state the first left behind, which
            // is where a state shared between encoders would show.
            for (int f = 0; f < 2; ++f) {
                uint8_t frame[400];
                const int32_t n =
                    HI_VOICE_EncodeFrame(&s, pcm.data() + f * 320, 320, frame, sizeof frame);
                out.insert(out.end(), frame, frame + n);
            }
            return out;
        };
        HiVoiceState sa;
        HiVoiceState sb;
        HI_VOICE_EncReset(&sa, codec);
        HI_VOICE_EncReset(&sb, codec);
        std::vector<uint8_t> out_a;
        std::vector<uint8_t> out_b;
        // Each encoder's second frame comes after the other has coded one, so any coder state kept
        // outside the records would change the bytes.
        for (int f = 0; f < 2; ++f) {
            uint8_t frame[400];
            int32_t n = HI_VOICE_EncodeFrame(&sa, a.data() + f * 320, 320, frame, sizeof frame);
            out_a.insert(out_a.end(), frame, frame + n);
            n = HI_VOICE_EncodeFrame(&sb, b.data() + f * 320, 320, frame, sizeof frame);
            out_b.insert(out_b.end(), frame, frame + n);
        }
        EXPECT_EQ(out_a, frames_alone(a)) << "codec " << codec;
        EXPECT_EQ(out_b, frames_alone(b)) << "codec " << codec;
        // Different signals must give different frames, otherwise the two comparisons above could
        // pass without proving separation.
        EXPECT_NE(out_a, out_b);
    }
}

TEST(HiVoice, RefusalsLeaveStateAndBuffersAlone) {
    HiVoiceState never_reset;
    // A fixed pattern stands for memory that no reset has touched, and the encoder must refuse it
    // rather than take it for a codec.
    std::memset(&never_reset, 0xA5, sizeof never_reset);
    int16_t pcm[64] = {};
    uint8_t frame[64];
    EXPECT_EQ(HI_VOICE_EncodeFrame(&never_reset, pcm, 16, frame, sizeof frame), HI_VOICE_ERR_STATE);
    EXPECT_EQ(HI_VOICE_EncodeFrame(nullptr, pcm, 16, frame, sizeof frame), HI_VOICE_ERR_ARGUMENT);

    HiVoiceState state;
    EXPECT_EQ(HI_VOICE_EncReset(&state, 52), HI_VOICE_ERR_CODEC) << "PCM is not a kit codec";
    // A refused reset must not leave a record that codes.
    EXPECT_EQ(HI_VOICE_EncodeFrame(&state, pcm, 16, frame, sizeof frame), HI_VOICE_ERR_STATE);
    ASSERT_EQ(HI_VOICE_EncReset(&state, 53), HI_VOICE_OK);
    // No encode has succeeded yet, so the frame has no contents to judge. The wrong direction has
    // to be reported before the header is looked at.
    EXPECT_EQ(HI_VOICE_DecodeFrame(&state, frame, 8, pcm, 64), HI_VOICE_ERR_STATE)
        << "an encoder does not decode";
    EXPECT_EQ(HI_VOICE_EncodeFrame(&state, pcm, 6, frame, sizeof frame), HI_VOICE_ERR_SAMPLES);
    // 64 samples need 4 + 32 = 36 bytes, so this buffer is one byte short.
    EXPECT_EQ(HI_VOICE_EncodeFrame(&state, pcm, 64, frame, 35), HI_VOICE_ERR_SPACE);

    // A refused encode does not move the ADPCM state: the next frame is the
    // one a fresh encoder makes.
    const std::vector<int16_t> loud = tone(64, 900, 30000);
    // Room for the header and a few codes, so an encoder that wrote until the buffer was full
    // would have moved its state by then. The loud tone makes such a move visible in the next
    // codes.
    uint8_t refused[8];
    EXPECT_EQ(HI_VOICE_EncodeFrame(&state, loud.data(), 64, refused, sizeof refused),
              HI_VOICE_ERR_SPACE);
    HiVoiceState fresh;
    HI_VOICE_EncReset(&fresh, 53);
    uint8_t a[64];
    uint8_t b[64];
    ASSERT_EQ(HI_VOICE_EncodeFrame(&state, loud.data(), 64, a, sizeof a), 36);
    ASSERT_EQ(HI_VOICE_EncodeFrame(&fresh, loud.data(), 64, b, sizeof b), 36);
    EXPECT_EQ(std::memcmp(a, b, 36), 0);

    // Decoding: a header that promises more than the frame holds, and an
    // output too small for the frame.
    HiVoiceState decoder;
    ASSERT_EQ(HI_VOICE_DecReset(&decoder, 53), HI_VOICE_OK);
    int16_t out[80];
    // The header announces 16 units, or 32 payload bytes, and 35 bytes hold only 31 after the
    // header. The next call does not even hold a whole header.
    EXPECT_EQ(HI_VOICE_DecodeFrame(&decoder, a, 35, out, 80), HI_VOICE_ERR_FRAME);
    EXPECT_EQ(HI_VOICE_DecodeFrame(&decoder, a, 3, out, 80), HI_VOICE_ERR_FRAME);
    int16_t guard[66];
    std::fill(std::begin(guard), std::end(guard), int16_t{0x7777});
    // One sample short of the 64 in the frame. The decoder must refuse the whole frame, not fill
    // the 63 places, and the loop checks every element, including those past the stated capacity.
    EXPECT_EQ(HI_VOICE_DecodeFrame(&decoder, a, 36, guard, 63), HI_VOICE_ERR_SPACE);
    for (int16_t v : guard)
        ASSERT_EQ(v, 0x7777);
    // An output of exactly the frame's size is enough, and the earlier refusals have not made the
    // decoder unusable.
    EXPECT_EQ(HI_VOICE_DecodeFrame(&decoder, a, 36, out, 64), 64);
}

TEST(HiVoice, VersionCopyTakesTheBufferSize) {
    char full[128];
    ASSERT_EQ(HI_VOICE_GetVersion(full, sizeof full), HI_VOICE_OK);
    EXPECT_GT(std::strlen(full), 0u);
    char small[8];
    // Filled without a zero byte, so the string comparison below depends on the terminator the
    // copy writes.
    std::memset(small, 'x', sizeof small);
    // Size 5 leaves room for four characters and the terminator at small[4]. The copy is cut short
    // and reported as an error, and small[5] must keep its 'x'.
    EXPECT_EQ(HI_VOICE_GetVersion(small, 5), HI_VOICE_ERR_SPACE);
    EXPECT_EQ(std::string(small), std::string(full, 4));
    EXPECT_EQ(small[5], 'x');
    EXPECT_EQ(HI_VOICE_GetVersion(small, 0), HI_VOICE_ERR_SPACE);
    EXPECT_EQ(HI_VOICE_GetVersion(nullptr, 8), HI_VOICE_ERR_ARGUMENT);
}

TEST(HiVoice, TranscodesThroughPcm) {
    const std::vector<int16_t> pcm = tone(480);
    HiVoiceState alaw;
    HI_VOICE_EncReset(&alaw, 2);
    uint8_t in[484];
    ASSERT_EQ(HI_VOICE_EncodeFrame(&alaw, pcm.data(), 480, in, sizeof in), 484);

    HiVoiceTranscoder transcoder;
    ASSERT_EQ(HI_VOICE_TransCodeReset(&transcoder, 2, 57), HI_VOICE_OK);
    uint8_t out[300];
    const int32_t n = HI_VOICE_TransCodeFrame(&transcoder, in, sizeof in, out, sizeof out);
    // 480 samples at two per byte make 240 payload bytes after the header.
    ASSERT_EQ(n, 4 + 240);

    // The same as decoding the A-law frame and encoding its samples.
    HiVoiceState dec;
    HiVoiceState enc;
    // Both records start from a reset, as the transcoder did. The ADPCM codes depend on the
    // coder's state, so the bytes match only from equal starting points.
    HI_VOICE_DecReset(&dec, 2);
    HI_VOICE_EncReset(&enc, 57);
    int16_t mid[480];
    ASSERT_EQ(HI_VOICE_DecodeFrame(&dec, in, sizeof in, mid, 480), 480);
    uint8_t expected[300];
    ASSERT_EQ(HI_VOICE_EncodeFrame(&enc, mid, 480, expected, sizeof expected), n);
    EXPECT_EQ(std::memcmp(out, expected, static_cast<size_t>(n)), 0);

    // A target codec whose groups do not divide the frame is refused.
    uint8_t small_in[14];
    // Ten A-law samples make a valid 14-byte frame, so the refusal below comes from the target
    // codec and not from the input.
    HI_VOICE_EncodeFrame(&alaw, pcm.data(), 10, small_in, sizeof small_in);
    ASSERT_EQ(HI_VOICE_TransCodeReset(&transcoder, 2, 53), HI_VOICE_OK);
    EXPECT_EQ(HI_VOICE_TransCodeFrame(&transcoder, small_in, 14, out, sizeof out),
              HI_VOICE_ERR_SAMPLES);
}

}  // namespace

namespace {

// Random frames for every codec: a clear error or a decode within bounds.
TEST(HiVoice, RandomFramesGiveAnErrorOrStayInBounds) {
    // A fixed seed gives the same frames on every run, so a failure can be repeated.
    uint32_t lcg = 7;
    auto next = [&] {
        lcg = lcg * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return lcg >> 8;
    };
    // One decoder serves all 300 rounds of a codec, so later frames also meet the states that
    // earlier ones left.
    for (uint32_t codec : {2u, 51u, 53u, 55u, 56u, 57u, 58u}) {
        HiVoiceState decoder;
        ASSERT_EQ(HI_VOICE_DecReset(&decoder, codec), HI_VOICE_OK);
        for (int round = 0; round < 300; ++round) {
            const size_t length = next() % 600;
            // Allocated to the exact length (one byte for an empty frame), so a memory checker can
            // notice a read past the end. The output buffer below is sized the same way.
            std::unique_ptr<uint8_t[]> frame(new uint8_t[std::max<size_t>(length, 1)]);
            for (size_t i = 0; i < length; ++i)
                frame[i] = static_cast<uint8_t>(next());
            // Random bytes seldom form a header that matches the length, so every third round
            // writes one to reach the decoding itself. A 324-byte frame gets 160, 159 or 158
            // units.
            if (length >= 4 && round % 3 == 0) {
                // A header that fits the frame.
                const size_t words = (length - 4) / 2 - next() % 3;
                frame[1] = 0x01;
                frame[2] = static_cast<uint8_t>(words);
                frame[3] = static_cast<uint8_t>(words >> 8);
            }
            // From 0 to 2999 samples, so frames meet outputs that are too small as well as ample
            // ones. The longest payload, 596 bytes at four samples a byte, gives 2384.
            const uint32_t capacity = next() % 3000;
            std::unique_ptr<int16_t[]> pcm(new int16_t[std::max<uint32_t>(capacity, 1)]);
            const int32_t n = HI_VOICE_DecodeFrame(
                &decoder, frame.get(), static_cast<uint32_t>(length), pcm.get(), capacity);
            if (n < 0) {
                // The record was reset and the pointers are valid, so only the frame or the space
                // may be blamed.
                EXPECT_TRUE(n == HI_VOICE_ERR_FRAME || n == HI_VOICE_ERR_SPACE) << n;
            } else {
                EXPECT_LE(static_cast<uint32_t>(n), capacity);
            }
        }
    }
}

}  // namespace
