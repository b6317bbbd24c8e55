// CDSoundPlayer on the null sound backend, which keeps every byte written:
// the pre-buffer, the frame header rule, frames larger than one decode
// buffer, and the codecs that play nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/media/sound/sound_null.h"
#include "platform/media/voice/g711.h"
#include "platform/media/voice/g726.h"
#include "platform/media/voice/ima_adpcm.h"
#include "veltro/media/audio/dsound_player.h"

namespace {

using platform::sound::NullSoundBackend;
using veltro::CDSoundPlayer;

// Copies the samples in the machine's own byte order, which matches the backend's bytes only if
// the player writes them the same way.
std::vector<uint8_t> pcm_bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> alaw_pcm(const uint8_t* codes, size_t count) {
    std::vector<int16_t> pcm(count);
    platform::voice::alaw_decode(codes, count, pcm.data());
    return pcm_bytes(pcm);
}

// A frame with the voice kit's header: 0x00 0x01, payload words (LE u16).
std::vector<uint8_t> headed(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame(4 + payload.size());
    frame[1] = 0x01;
    // The length counts 16-bit words, not bytes: a payload of 320 bytes gives 160 here and 0 in
    // the high byte.
    frame[2] = static_cast<uint8_t>(payload.size() / 2);
    frame[3] = static_cast<uint8_t>(payload.size() / 2 >> 8);
    std::copy(payload.begin(), payload.end(), frame.begin() + 4);
    return frame;
}

// Bytes step by 7 and wrap at 256, so neighbours differ and a frame decoded from the wrong offset
// gives other samples.
std::vector<uint8_t> pattern(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

void push(CDSoundPlayer& player, const std::vector<uint8_t>& frame) {
    player.PushPcm(frame.data(), static_cast<uint32_t>(frame.size()), 0);
}

TEST(SoundPlayer, HoldsTheFirstThreeFramesThenPlaysAllFourInOrder) {
    NullSoundBackend backend;
    CDSoundPlayer player(veltro::kSoundPrebufferFrames, 2, backend);
    // Zeros choose the default format, for which the player asks for the same ring size as for
    // 8000 Hz, 16 bits, mono.
    ASSERT_TRUE(player.Open(0, 0, 0));
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint8_t> expected;
    for (uint8_t n = 0; n < 4; ++n) {
        // Each frame has its own seed, so frames played out of order or twice would not match.
        payloads.push_back(pattern(320, static_cast<uint8_t>(n * 50)));
        const std::vector<uint8_t> pcm = alaw_pcm(payloads.back().data(), 320);
        expected.insert(expected.end(), pcm.begin(), pcm.end());
    }
    for (int n = 0; n < 3; ++n) {
        push(player, headed(payloads[static_cast<size_t>(n)]));
        EXPECT_TRUE(backend.played_bytes().empty()) << "frame " << n + 1 << " is held";
        EXPECT_FALSE(backend.playing());
    }
    // The fourth frame releases the three held ones ahead of itself: 4 times 320 codes become 2560
    // bytes of PCM, with no header bytes among them.
    push(player, headed(payloads[3]));
    EXPECT_EQ(backend.played_bytes(), expected);
    EXPECT_TRUE(backend.playing());

    // From then on every frame plays at once.
    const std::vector<uint8_t> fifth = pattern(320, 9);
    push(player, headed(fifth));
    const std::vector<uint8_t> pcm = alaw_pcm(fifth.data(), 320);
    expected.insert(expected.end(), pcm.begin(), pcm.end());
    EXPECT_EQ(backend.played_bytes(), expected);
}

struct HeaderCase {
    const char* name;
    size_t length;
    uint8_t third_byte;
    size_t decoded_from;  // first byte decoded
};

TEST(SoundPlayer, SkipsTheHeaderOnlyWhereItFits) {
    // A header is skipped only if the length is 324 or 484 and the third byte is half the payload:
    // (324 - 4) / 2 = 160 and (484 - 4) / 2 = 240. The other three header bytes keep the pattern's
    // 3, 10 and 24 instead of a real header's values, so the expected skip does not depend on
    // them. With any other length or count, all bytes are decoded as sound.
    const HeaderCase cases[] = {
        {"324 bytes, 160 words", 324, 160, 4}, {"324 bytes, 100 words", 324, 100, 0},
        {"484 bytes, 240 words", 484, 240, 4}, {"484 bytes, 160 words", 484, 160, 0},
        {"164 bytes, 80 words", 164, 80, 0},  // only the two device sizes carry one
    };
    for (const HeaderCase& c : cases) {
        NullSoundBackend backend;
        // With a pre-buffer of 0 the first push plays at once, so one frame is enough for each
        // case.
        CDSoundPlayer player(0, 2, backend);
        ASSERT_TRUE(player.Open(8000, 16, 1));
        std::vector<uint8_t> frame = pattern(c.length, 3);
        frame[2] = c.third_byte;
        push(player, frame);
        EXPECT_EQ(backend.played_bytes(),
                  alaw_pcm(frame.data() + c.decoded_from, c.length - c.decoded_from))
            << c.name;
    }
}

// Frames that decode to more than one decode buffer of 2048 samples play
// whole: 1500 bytes of IMA ADPCM (3000 samples) and of G.726 at 16 kbit/s
// (6000 samples).
TEST(SoundPlayer, PlaysFramesLargerThanTheDecodeBufferWhole) {
    const std::vector<uint8_t> frame = pattern(1500, 11);
    {
        NullSoundBackend backend;
        CDSoundPlayer player(0, 53, backend);
        ASSERT_TRUE(player.Open(0, 0, 0));
        // The same frame goes in twice to show that the player clears the ADPCM state for each
        // frame. CAudioCodec on its own carries the state from one Decode to the next, so without
        // that reset the second half would differ from the first.
        push(player, frame);
        push(player, frame);
        platform::voice::ImaState state;
        std::vector<int16_t> once(3000);
        ASSERT_EQ(platform::voice::ima_decode(state, frame.data(), 1500, once.data(), 3000), 3000u);
        std::vector<uint8_t> expected = pcm_bytes(once);
        // Each frame starts from a cleared state.
        expected.insert(expected.end(), expected.begin(), expected.end());
        EXPECT_EQ(backend.played_bytes(), expected);
    }
    {
        NullSoundBackend backend;
        CDSoundPlayer player(0, 55, backend);
        ASSERT_TRUE(player.Open(0, 0, 0));
        // Pushed only once, so this checks the joining of pieces inside a frame and says nothing
        // about G.726 state between frames. 6000 samples fill the 2048-sample buffer more than
        // twice.
        push(player, frame);
        platform::voice::G726State state{};
        platform::voice::g726_reset(state, platform::voice::G726Rate::k16);
        std::vector<int16_t> samples(6000);
        ASSERT_EQ(
            platform::voice::g726_decode_packed(state, frame.data(), 1500, samples.data(), 6000),
            6000u);
        EXPECT_EQ(backend.played_bytes(), pcm_bytes(samples));
    }
}

TEST(SoundPlayer, CodecsWithoutSoundAndEmptyFramesPlayNothing) {
    // Opening succeeds even for a codec that plays nothing, or for an unknown id such as 99; the
    // frames are dropped later, when they are pushed.
    for (uint32_t codec : {52u, 59u, 99u}) {
        NullSoundBackend backend;
        CDSoundPlayer player(0, codec, backend);
        ASSERT_TRUE(player.Open(0, 0, 0));
        push(player, pattern(320, 1));
        EXPECT_TRUE(backend.played_bytes().empty()) << codec;
    }
    NullSoundBackend backend;
    CDSoundPlayer player(0, 53, backend);
    ASSERT_TRUE(player.Open(0, 0, 0));
    push(player, {1, 2, 3});  // IMA ADPCM below 4 bytes
    player.PushPcm(nullptr, 0, 0);
    EXPECT_TRUE(backend.played_bytes().empty());
}

TEST(SoundPlayer, SetCodecAppliesToTheFollowingFrames) {
    NullSoundBackend backend;
    CDSoundPlayer player(0, 2, backend);
    ASSERT_TRUE(player.Open(0, 0, 0));
    // 0xFF is zero in mu-law but not in A-law, so four zero bytes prove that the new codec was
    // used rather than the one given to the constructor.
    player.SetCodec(51);
    push(player, {0xFF, 0xFF});
    EXPECT_EQ(backend.played_bytes(), std::vector<uint8_t>(4, 0));
}

TEST(SoundPlayer, NoDeviceMeansSilenceAndStopEndsPlaying) {
    NullSoundBackend backend;
    backend.set_no_device(true);
    CDSoundPlayer silent(0, 2, backend);
    EXPECT_FALSE(silent.Open(0, 0, 0));
    // Pushing into a player whose Open failed must do nothing. Both players share this backend, so
    // the check for empty output below covers this frame too.
    push(silent, pattern(320, 1));
    backend.set_no_device(false);

    CDSoundPlayer player(veltro::kSoundPrebufferFrames, 2, backend);
    ASSERT_TRUE(player.Open(0, 0, 0));
    push(player, pattern(320, 1));
    player.Stop();
    // Five frames are more than the pre-buffer holds, so a player still filling it after Stop
    // would have started to play by the fourth.
    for (int n = 0; n < 5; ++n)
        push(player, pattern(320, 1));
    EXPECT_TRUE(backend.played_bytes().empty()) << "held frames go with Stop";
    EXPECT_FALSE(player.Open(0, 3, 1)) << "3-bit samples";
}

// A backend that notes what the player asks for and plays on the null one.
class OptionsSpy final : public platform::sound::SoundBackend {
public:
    // The player only plays, so capture has nothing to offer here and answers with no stream.
    std::unique_ptr<platform::sound::CaptureStream> open_capture(
        const platform::sound::CaptureOptions&) override {
        return nullptr;
    }
    std::unique_ptr<platform::sound::PlaybackStream> open_playback(
        const platform::sound::PlaybackOptions& options) override {
        // The request is noted before it is passed on, so it is kept even if the null backend
        // refuses it.
        asked.push_back(options);
        return null.open_playback(options);
    }
    NullSoundBackend null;
    std::vector<platform::sound::PlaybackOptions> asked;
};

TEST(SoundPlayer, TheRingHoldsFourSecondsOfTheFormat) {
    struct Case {
        uint32_t rate, bits, channels;
        uint32_t ring_bytes;
    };
    // Four seconds are 4 * rate * channels * bits / 8 bytes: 16000 Hz in 16-bit stereo gives 4 *
    // 16000 * 2 * 2 = 256000. Zeros give the same 64000 as 8000 Hz, 16 bits, mono.
    const Case cases[] = {
        {0, 0, 0, 64000}, {8000, 16, 1, 64000}, {16000, 16, 2, 256000}, {8000, 8, 1, 32000}};
    for (const Case& c : cases) {
        OptionsSpy spy;
        CDSoundPlayer player(0, 2, spy);
        ASSERT_TRUE(player.Open(c.rate, c.bits, c.channels));
        // One Open asks for exactly one playback stream; this also guards the index used below.
        ASSERT_EQ(spy.asked.size(), 1u);
        EXPECT_EQ(spy.asked[0].buffer_bytes, c.ring_bytes) << c.rate << " Hz";
        EXPECT_TRUE(spy.asked[0].device.empty()) << "the default sink";
    }
}

}  // namespace
