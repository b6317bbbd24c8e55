// ZKM_DecodeAudio: the headed frame sizes, the codecs, and the mended faults
// (reads bounded by the given length, writes by the buffer's size, IMA ADPCM
// state per decoder, an empty frame decodes to nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/media/voice/g711.h"
#include "platform/media/voice/ima_adpcm.h"
#include "zandor/zandor_audio.h"

namespace {

struct Decoder {
    Decoder() : codec(ZKM_CreateHisiAudioCodec()) {}
    ~Decoder() { ZKM_DestroyHisiAudioCodec(codec); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    uint32_t* codec;
};

// Decodes into a buffer of exactly `capacity` bytes (so AddressSanitizer sees
// any write beyond it); returns the samples.
std::vector<int16_t> decode(uint32_t* codec, const std::vector<uint8_t>& frame,
                            uint32_t capacity = 8192) {
    // The frame, too, lives in a block of exactly its size.
    std::unique_ptr<uint8_t[]> data(new uint8_t[std::max<size_t>(frame.size(), 1)]);
    std::copy(frame.begin(), frame.end(), data.get());
    std::unique_ptr<int16_t[]> pcm(new int16_t[capacity / 2 + 1]);
    uint32_t bytes = 0xFFFFFFFF;
    EXPECT_EQ(ZKM_DecodeAudio(codec, data.get(), static_cast<uint32_t>(frame.size()), pcm.get(),
                              capacity, &bytes),
              1);
    EXPECT_EQ(bytes % 2, 0u);
    EXPECT_LE(bytes, capacity);
    return {pcm.get(), pcm.get() + bytes / 2};
}

std::vector<uint8_t> headed(size_t length, uint8_t byte2, uint8_t fill) {
    std::vector<uint8_t> frame(length, fill);
    frame[0] = 0x00;
    frame[1] = 0x01;
    frame[2] = byte2;
    frame[3] = 0x00;
    return frame;
}

TEST(DeviceAudio, NewDecoderIsALaw) {
    Decoder d;
    ASSERT_NE(d.codec, nullptr);
    EXPECT_EQ(*d.codec, 2u);
    const std::vector<int16_t> pcm = decode(d.codec, {0xD5, 0x55});
    EXPECT_EQ(pcm, (std::vector<int16_t>{8, -8}));
    *d.codec = 51;
    EXPECT_EQ(decode(d.codec, {0xFF, 0x7F, 0x80}),
              (std::vector<int16_t>{0, 0, platform::voice::ulaw_decode(0x80)}));
}

struct FrameCase {
    const char* name;
    uint32_t codec;
    size_t length;
    uint8_t byte2;
    size_t samples;
    size_t first_payload_byte;
};

// Headed frames are decoded from their fifth byte; anything else whole.
const FrameCase kFrames[] = {
    {"324 with 160", 2, 324, 160, 320, 4},        {"324 with 100", 2, 324, 100, 324, 0},
    {"484 with 240", 2, 484, 240, 480, 4},        {"484 with 160", 2, 484, 160, 484, 0},
    {"320 with 158", 2, 320, 158, 320, 0},        {"mu-law 324 with 160", 51, 324, 160, 320, 4},
    {"adpcm 324 with 160", 53, 324, 160, 640, 4}, {"adpcm 160 bytes", 53, 160, 78, 320, 0},
};

TEST(DeviceAudio, HeadedFramesDecodeTheirPayload) {
    for (const FrameCase& c : kFrames) {
        Decoder d;
        *d.codec = c.codec;
        std::vector<uint8_t> frame = headed(c.length, c.byte2, 0);
        for (size_t i = 4; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(i * 7);
        const std::vector<int16_t> pcm = decode(d.codec, frame);
        ASSERT_EQ(pcm.size(), c.samples) << c.name;
        if (c.codec == 53) continue;
        const uint8_t first = frame[c.first_payload_byte];
        EXPECT_EQ(pcm[0], c.codec == 2 ? platform::voice::alaw_decode(first)
                                       : platform::voice::ulaw_decode(first))
            << c.name;
    }
}

TEST(DeviceAudio, ShortAdpcmAndOtherCodecsGiveNothing) {
    Decoder d;
    *d.codec = 53;
    EXPECT_TRUE(decode(d.codec, {0x12, 0x34, 0x56}).empty());
    EXPECT_EQ(decode(d.codec, {0x12, 0x34, 0x56, 0x78}).size(), 8u);
    for (uint32_t codec : {52u, 55u, 59u, 0u, 1000u}) {
        *d.codec = codec;
        EXPECT_TRUE(decode(d.codec, std::vector<uint8_t>(100, 0x11)).empty()) << codec;
    }
}

TEST(DeviceAudio, EmptyFrameDecodesToNothingAndReadsNothing) {
    // Length 0 used to mean "trust the header": the header claims 200
    // payload bytes behind a 4-byte block. Nothing may be read.
    for (uint32_t codec : {2u, 51u, 53u}) {
        Decoder d;
        *d.codec = codec;
        std::unique_ptr<uint8_t[]> data(new uint8_t[4]{0x00, 0x01, 100, 0x00});
        int16_t pcm[512];
        uint32_t bytes = 77;
        EXPECT_EQ(ZKM_DecodeAudio(d.codec, data.get(), 0, pcm, sizeof pcm, &bytes), 1);
        EXPECT_EQ(bytes, 0u);
        EXPECT_EQ(ZKM_DecodeAudio(d.codec, nullptr, 0, pcm, sizeof pcm, &bytes), 1);
        EXPECT_EQ(bytes, 0u);
    }
}

TEST(DeviceAudio, OutputIsBoundedByTheBuffersSize) {
    Decoder d;
    const std::vector<uint8_t> frame = headed(484, 240, 0x2A);
    for (uint32_t capacity : {0u, 1u, 2u, 101u, 958u}) {
        const std::vector<int16_t> pcm = decode(d.codec, frame, capacity);
        EXPECT_EQ(pcm.size(), capacity / 2) << capacity;
    }
    *d.codec = 53;
    EXPECT_EQ(decode(d.codec, headed(324, 160, 0x77), 999).size(), 499u);
}

TEST(DeviceAudio, RefusesMissingPointers) {
    Decoder d;
    uint8_t data[8] = {};
    int16_t pcm[16];
    uint32_t bytes = 0;
    EXPECT_EQ(ZKM_DecodeAudio(nullptr, data, 8, pcm, sizeof pcm, &bytes), 0);
    EXPECT_EQ(ZKM_DecodeAudio(d.codec, data, 8, pcm, sizeof pcm, nullptr), 0);
    EXPECT_EQ(ZKM_DecodeAudio(d.codec, nullptr, 8, pcm, sizeof pcm, &bytes), 0);
    EXPECT_EQ(ZKM_DecodeAudio(d.codec, data, 8, nullptr, 16, &bytes), 0);
    ZKM_DestroyHisiAudioCodec(nullptr);
}

std::vector<uint8_t> adpcm_of(double hz, size_t samples) {
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i) {
        pcm[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * double(i) / 8000));
    }
    platform::voice::ImaState state;
    std::vector<uint8_t> coded(samples / 2);
    platform::voice::ima_encode(state, pcm.data(), pcm.size(), coded.data(), coded.size());
    return coded;
}

TEST(DeviceAudio, AdpcmStateIsPerDecoderAndCarriesOver) {
    const std::vector<uint8_t> a = adpcm_of(440, 640);
    const std::vector<uint8_t> b = adpcm_of(1700, 640);
    auto halves = [](const std::vector<uint8_t>& v) {
        return std::make_pair(std::vector<uint8_t>(v.begin(), v.begin() + 160),
                              std::vector<uint8_t>(v.begin() + 160, v.end()));
    };
    // One decoder over a whole stream is the reference.
    auto whole = [](const std::vector<uint8_t>& v) {
        Decoder d;
        *d.codec = 53;
        return decode(d.codec, v);
    };
    const auto [a1, a2] = halves(a);
    const auto [b1, b2] = halves(b);
    Decoder da;
    Decoder db;
    *da.codec = 53;
    *db.codec = 53;
    // Interleaved frames of two streams: each decoder keeps its own state.
    std::vector<int16_t> out_a = decode(da.codec, a1);
    std::vector<int16_t> out_b = decode(db.codec, b1);
    const std::vector<int16_t> a_rest = decode(da.codec, a2);
    const std::vector<int16_t> b_rest = decode(db.codec, b2);
    out_a.insert(out_a.end(), a_rest.begin(), a_rest.end());
    out_b.insert(out_b.end(), b_rest.begin(), b_rest.end());
    EXPECT_EQ(out_a, whole(a));
    EXPECT_EQ(out_b, whole(b));
}

TEST(DeviceAudio, PackerDoesNothing) {
    int target = 0;
    uint8_t pcm[960] = {};
    EXPECT_EQ(ZKM_AudioPackerCreate(), nullptr);
    EXPECT_EQ(ZKM_AudioPackerAddTarget(&target, &target), 0);
    EXPECT_EQ(ZKM_AudioPackerIsTarget(&target, &target), 0);
    EXPECT_EQ(ZKM_AudioPackerRemoveTarget(&target, &target), 0);
    EXPECT_EQ(ZKM_AudioPackerEncodeAndSend(&target, pcm, sizeof pcm), 0);
    ZKM_AudioPackerDestroy(&target);
    EXPECT_EQ(ZK_PackAudioAndSend(&target, pcm, sizeof pcm), 0);
}

}  // namespace

namespace {

// Frames of every length up to a few hundred bytes with random contents (the
// headed sizes with and without a matching byte 2), each in a block of
// exactly its size and decoded into a block of exactly the given capacity:
// AddressSanitizer sees any stray read or write.
TEST(DeviceAudio, RandomFramesStayInBounds) {
    uint32_t lcg = 99;
    auto next = [&] {
        lcg = lcg * 1664525u + 1013904223u;
        return lcg >> 8;
    };
    for (uint32_t codec : {2u, 51u, 53u}) {
        Decoder d;
        *d.codec = codec;
        for (size_t length : {0, 1, 3, 4, 5, 160, 322, 323, 324, 325, 482, 483, 484, 485, 600}) {
            for (int round = 0; round < 8; ++round) {
                std::vector<uint8_t> frame(length);
                for (uint8_t& b : frame)
                    b = static_cast<uint8_t>(next());
                if (length > 4 && round % 2) frame[2] = static_cast<uint8_t>((length - 4) / 2);
                const uint32_t capacity = next() % 2100;
                const std::vector<int16_t> pcm = decode(d.codec, frame, capacity);
                EXPECT_LE(pcm.size() * 2, capacity);
            }
        }
    }
}

}  // namespace
